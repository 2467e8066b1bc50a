#pragma once
// What the output layer keeps between calls: where the next text goes and how the two screens
// are reached. Start-up fills the flags from the drop file; the F9 key switches screenOn.
// The local page (platform/screen.h) is the caller's page and is always kept, whatever screenOn
// says: screenOn decides only whether the sysop's terminal shows it (the monitors always do).
#include <cstdint>
#include <optional>

#include "output/status_rows.h"

struct OutputState {
  int16_t cursorRow = 0, cursorColumn = 0;  // where the next text goes
  bool screenOn = false;                    // the sysop's terminal shows the page (F9 switches it)
  bool callerOnLine = false;                // a caller is on a line (not a local session): bytes are sent
  bool ansiOn = false;                      // colour sequences for the caller
  bool ansiDetected = false;                // cursor positioning for the caller
  // The input line is a lone carriage return: a new line past the last row then sends no extra
  // line end (interact sets it).
  bool loneEnterTyped = false;
  // The figures of the status rows the run last handed down (status_rows.h); a clear draws them.
  std::optional<StatusFigures> statusFigures;
  bool helpRowsShown = false;  // rows 24 and 25 show the help line, not the status line
};

OutputState& Output();
void OutputReset();  // a fresh state, no status figures: the start of a run or of a test
// Sets screenOn and has the sysop's terminal show the page or the display-off mark accordingly.
void OutputSetScreenOn(bool on);
