#include "interact/input_state.h"

#include <utility>

#include "platform/clock.h"

InputState& Input() {
  static InputState state;
  return state;
}

void InputReset() { Input() = InputState{}; }

void MarkActivity() { Input().lastActivityMs = WallSecondStartMs(); }

void SetInputLine(Door& door, std::string line) {
  Input().line = std::move(line);
  // The caller's screen has moved down already after a lone Enter: NewLines sends no extra line
  // end at the bottom row then.
  door.output.loneEnterTyped = Input().line == "\r";
}

int64_t WallSecondStartMs() {
  const ClockTime wall = ClockNow();
  return ClockMonotonicMs() - wall.millisecond;
}

MinuteMark MinuteMarkNow() {
  const ClockTime wall = ClockNow();
  return MinuteMark{ClockMonotonicMs() - wall.millisecond, wall.second};
}

int64_t IdleSeconds(int64_t nowMs) {
  if (!Input().lastActivityMs) return 0;
  const int64_t elapsed = nowMs - *Input().lastActivityMs;
  return elapsed < 0 ? 0 : elapsed / 1000;
}
