#pragma once
// The sysop's two rows (24 and 25): the status line and the help line, and the moment the time
// left falls under CheckTime's limit.
#include <cstdint>

#include "output/status_rows.h"
#include "runtime/door.h"

// Fresh figures (the caller's minutes into door.session.time, handed to the output layer for its
// next clear) drawn as the status line.
void StatusLine(Door& door);
// Home: the help line, or the status line again when the help line is on show.
void StatusHelp(Door& door);

// The figures alone: minutesUsed and timeRemaining recomputed and handed to the output layer
// (nothing drawn), returned with the rest of what the rows show.
StatusFigures UpdateStatusFigures(Door& door);
// The monotonic moment of the next minute boundary of the door's time at which the time left
// falls below the limit that CheckTime acts on; -1 when no boundary within a day can do it.
int64_t TimeLimitDeadline(const Door& door, int64_t nowMs);
