#pragma once
// The sysop's two rows (24 and 25): the status line and the help line; also where the caller's
// minutes used and time remaining are computed (into door.session.time).
#include <cstdint>

#include "output/status_rows.h"
#include "runtime/door.h"

void StatusLine(Door& door);
void StatusHelp(Door& door);
// Registers the status line with the output layer, so that every clear screen recomputes the
// figures and redraws the rows. The app calls it first; a test fixture after OutputReset.
void InstallStatusLine(Door& door);

// The figures alone: minutesUsed and timeRemaining recomputed (nothing drawn) and returned with
// the rest of what the rows show.
StatusFigures UpdateStatusFigures(Door& door);
// The monotonic moment of the next minute boundary of the door's time at which the time left
// falls below the limit that CheckTime acts on; -1 when no boundary within a day can do it.
int64_t TimeLimitDeadline(const Door& door, int64_t nowMs);
