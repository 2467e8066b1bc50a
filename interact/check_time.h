#pragma once
// Ends the door for an idle caller or a used-up time limit; refreshes an idle tty line.
#include <cstdint>

#include "runtime/door.h"

void CheckTime(Door& door);

// The next moment (monotonic ms) at which CheckTime can act for the idle time counted from
// door.input.lastActivity: the inactivity limit passed, or an idle refresh window of a reopenable
// line beginning. GetInput sleeps no longer than this.
int64_t CheckTimeNextDeadline(const Door& door, int64_t nowMs);
