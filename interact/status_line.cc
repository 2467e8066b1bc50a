#include "interact/status_line.h"

#include <algorithm>
#include <cstdint>

#include "output/output_state.h"
#include "runtime/status_figures.h"

namespace {

constexpr int kMinutesPerDay = 1440;

}  // namespace

StatusFigures UpdateStatusFigures(Door& door) { return HandStatusFigures(door); }

int64_t TimeLimitDeadline(const Door& door, int64_t nowMs) {
  // The first minute of the door's time at which fewer than two minutes are left.
  const int64_t first =
      std::max<int64_t>(0, int64_t{door.session.caller.minutesLeft} - door.session.time.timeAdjust - 1);
  const MinuteMark& start = door.session.time.doorStart;
  if (first > MinutesCrossed(start, nowMs) + kMinutesPerDay) return -1;
  return start.monotonicMs + first * 60000 - int64_t{start.secondOfMinute} * 1000;
}

void StatusLine(Door& door) { DrawStatusRows(door, HandStatusFigures(door)); }

void StatusHelp(Door& door) {
  if (door.output.helpRowsShown) {
    StatusLine(door);
    return;
  }
  DrawHelpRows(door, StatusFiguresOf(door));
}
