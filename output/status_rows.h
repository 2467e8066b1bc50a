#pragma once
// The sysop's two rows below the text area (24 and 25), drawn on the local page only (never sent
// to the caller), from figures the caller of these functions computes: the status line, or the
// help line of hot keys. Both leave the cursor at the output position, and note which of the two
// the rows show (OutputState::helpRowsShown).
#include "output/output_state.h"

void DrawStatusRows(Screens& screens, const StatusFigures& figures);  // the status line
void DrawHelpRows(Screens& screens, const StatusFigures& figures);    // the help line: node, keys, switches

// The run hands down the figures at each step; a clear draws the last ones it was handed as the
// status line. None handed yet (the start of a run or of a test): a clear draws no status rows.
void OutputSetStatusFigures(Screens& screens, StatusFigures figures);
void RedrawStatusRows(Screens& screens);  // what a clear does: the status line from the last figures handed, if any
