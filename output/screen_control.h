#pragma once
// ANSI colour sequences and the clearing of both screens.
#include <cstdint>
#include <string>

#include "output/output_state.h"

// The two halves of an SGR (select graphic rendition) sequence: ESC "[i;3f;" and "4bm".
struct AnsiColorParts {
  std::string foreground;
  std::string background;
};
// Without colour for the caller (ansiOn off) every colour is bright white on black.
AnsiColorParts AnsiColor(const Screens& screens, int16_t foreground, int16_t background);
std::string AnsiColorSequence(const Screens& screens, int16_t foreground, int16_t background);  // the parts joined

// The background a clear uses: attribute-style numbers (bright, blinking) folded to 0..7.
int16_t ClearScreenBackground(int16_t background);
// Clears both screens (ED), homes the cursor and draws the status line from the last figures the
// run handed down (status_rows.h).
void ClearScreen(Screens& screens, int16_t background);
// Clears a line of the text area from a column to its end (EL), on both screens.
void ClrEol(Screens& screens, int16_t row, int16_t column, int16_t background);
// The caller's terminal back to its normal attributes (SGR 0), for a caller with cursor
// positioning: the last thing the door sends, so that the board's next text inherits no colour
// from the door's last clear (bright white on black).
void EndCallerColours(const Screens& screens);
