#pragma once
// Work on the local screen alone: big letters, the local backspace, attribute bytes, page copies.
#include <cstdint>
#include <string>

#include "platform/screen.h"

void BigText(const std::string& text, const std::string& fill, int16_t row, int16_t column, int16_t attribute);

struct CursorPlace {
  int16_t row = 1;
  int16_t column = 1;
};
// Steps the local cursor back one cell (to the end of the row above from column 1), blanks that
// cell and returns where the cursor now is.
CursorPlace LocalBackspace();

// A PC text attribute from colours: foreground 16..31 blinks.
int16_t PackAttr(int16_t foreground, int16_t background);
struct CellColours {
  int16_t foreground = 7;  // 16..31: blinking
  int16_t background = 0;  // 0..7
};
CellColours UnpackAttr(int16_t attribute);

// A copy of a text page, cell i - 1 of the page in element i - 1.
ScreenBuffer ScrSave(int16_t page);
