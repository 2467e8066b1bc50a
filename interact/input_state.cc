#include "interact/input_state.h"

#include <utility>

#include "platform/clock.h"

void MarkActivity(Door& door) { door.input.lastActivityMs = WallSecondStartMs(); }

void SetInputLine(Door& door, std::string line) {
  door.input.line = std::move(line);
  // The caller's screen has moved down already after a lone Enter: NewLines sends no extra line
  // end at the bottom row then.
  door.output.loneEnterTyped = door.input.line == "\r";
}

int64_t WallSecondStartMs() {
  const ClockTime wall = ClockNow();
  return ClockMonotonicMs() - wall.millisecond;
}

MinuteMark MinuteMarkNow() {
  const ClockTime wall = ClockNow();
  return MinuteMark{ClockMonotonicMs() - wall.millisecond, wall.second};
}

int64_t IdleSeconds(const Door& door, int64_t nowMs) {
  if (!door.input.lastActivityMs) return 0;
  const int64_t elapsed = nowMs - *door.input.lastActivityMs;
  return elapsed < 0 ? 0 : elapsed / 1000;
}
