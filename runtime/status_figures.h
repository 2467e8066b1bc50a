#pragma once
// What the sysop's two rows show, computed from the run: the caller's minutes used and time left
// (kept in door.session.time, which the drop file's write-back takes), and the rest of the
// caller's facts. The run hands them to the output layer, whose clears draw the last ones handed.
#include "output/status_rows.h"
#include "runtime/door.h"

// The figures as they stand, the time figures as last computed: nothing is recomputed.
StatusFigures StatusFiguresOf(const Door& door);
// minutesUsed and timeRemaining recomputed from the clock; the sysops' monitors are told the
// node's figures (sent only when they changed). Returns the figures, also handed to the output
// layer for its next clear.
StatusFigures HandStatusFigures(Door& door);
