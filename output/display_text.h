#pragma once
// The only way text reaches the screens: one text at a row and column, in colours, to the local
// screen and (with a caller on the line) to the caller, the colour markup turned into ANSI.
// Nothing here changes the caller's text: case and markup are applied to a copy.
#include <cstdint>
#include <string>
#include <string_view>

#include "output/output_state.h"

enum class TextCase { AsIs, Upper, Lower };

struct TextStyle {
  int16_t foreground = 7;  // 0..15
  int16_t background = 0;  // 0..7
  bool blink = false;
  bool bell = false;  // a BEL after the caller's copy (the local screen stays silent)
  TextCase textCase = TextCase::AsIs;
  bool literal = false;  // markup not interpreted: the caller's own typing is echoed as typed
};

struct Placement {
  int16_t row = 0;     // 0: the current row
  int16_t column = 0;  // 0: the current column
  bool newLineAfter = false;
  bool centre = false;  // centred on the 80 columns when the plain text fits
};

void DisplayText(Screens& screens, std::string_view text, const TextStyle& style = {}, const Placement& at = {});
// Moves both cursors (the caller's by HVP) to a place of the text area, 0 keeping that part.
void MoveCursor(Screens& screens, int16_t row, int16_t column);
void NewLines(Screens& screens, int count);
// Sends bytes to the caller when one is on the line and the port is open. A hang-up that the
// send meets is recorded by the line (its carrier signal); the input loop and the run's step
// boundaries act on it, never the send.
void SendToCaller(const Screens& screens, std::string_view bytes);

// The text without the '*' and '%' modifiers that stand before a delimiter, from index start on:
// the copy whose length the cursor advances by.
std::string StripColorModifiers(std::string_view text, size_t start = 0);
