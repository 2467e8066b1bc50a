#include "output/local_screen.h"

#include "output/font8x8.h"
#include "platform/screen.h"

void BigText(const std::string& text, const std::string& fill, int16_t row, int16_t column, int16_t attribute) {
  if (text.empty()) return;
  const uint8_t fillChar = fill.empty() ? 0xDB : static_cast<uint8_t>(fill[0]);
  const uint8_t attr = static_cast<uint8_t>(attribute & 0xFF);
  for (int r = 0; r < 8; ++r) {
    const int screenRow = row + r;
    // A banner that runs past the page is cut at its edges rather than written beyond them.
    if (screenRow < 1 || screenRow > kScreenRows) continue;
    for (size_t i = 0; i < text.size(); ++i) {
      const uint8_t bits = FontGlyph(static_cast<unsigned char>(text[i]))[r];
      for (int b = 0; b < 8; ++b) {
        if ((bits & (0x80 >> b)) == 0) continue;
        const long screenColumn = column + 8L * static_cast<long>(i) + b;
        if (screenColumn < 1 || screenColumn > kScreenColumns) continue;
        // The cursor follows the drawing: the sysop's screen shows it on the banner's last cell.
        ScreenSetCursor(screenRow, static_cast<int>(screenColumn));
        ScreenPutCell(screenRow, static_cast<int>(screenColumn), fillChar, attr);
      }
    }
  }
}

CursorPlace LocalBackspace() {
  int r = ScreenCursorRow() - 1;
  int c = ScreenCursorColumn() - 1;
  bool moved = true;
  if (c > 0) {
    --c;
  } else if (r > 0) {
    --r;
    c = kScreenColumns - 1;
  } else {
    moved = false;
  }
  if (moved) ScreenSetCursor(r + 1, c + 1);
  ScreenTeletype(' ');
  return CursorPlace{static_cast<int16_t>(r + 1), static_cast<int16_t>(c + 1)};
}

int16_t PackAttr(int16_t foreground, int16_t background) {
  // The parts are or-ed, not added: a bright background (8 to 15) and a blinking foreground both
  // mean bit 7, and a sum would carry into the high byte.
  return static_cast<int16_t>(((foreground & 16) != 0 ? 0x80 : 0) | ((background & 15) << 4) | (foreground & 15));
}

CellColours UnpackAttr(int16_t attribute) {
  return CellColours{static_cast<int16_t>((attribute & 15) + ((attribute & 0x80) != 0 ? 16 : 0)),
                     static_cast<int16_t>((attribute >> 4) & 7)};
}

ScreenBuffer ScrSave(int16_t page) {
  // The door draws on page 0 alone; any other page holds blank cells in light grey on black.
  ScreenBuffer cells;
  if (page == 0) ScreenCopyPage(cells);
  else cells.fill(0x0720);
  return cells;
}
