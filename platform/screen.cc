#include "platform/screen.h"

#include <algorithm>

// Three layers: ConsoleWrite feeds bytes to a small parser whose state survives between writes;
// the parser acts on the cell page through the same procedures the BIOS-style writes use.

namespace {

enum class ParseState { kGround, kEscape, kCsi };

// A sequence longer than this is not one the door writes; it is dropped whole.
constexpr int kMaxSequenceBytes = 32;
constexpr int kMaxParameters = 8;
constexpr int kMaxParameterValue = 9999;

struct Screen {
  std::array<ScreenCell, kScreenRows * kScreenColumns> cells{};
  int row = 1;
  int column = 1;
  bool wrapPending = false;  // a glyph went into column 80; the next glyph starts a new row
  bool cursorVisible = true;
  uint8_t attr = 0x07;
  // The console driver keeps colour state of its own, apart from the colour the door sets for
  // plain output: a colour sequence changes the driver's state and then writes with it, so a
  // sequence without a reset (the blinking forms) builds on the last sequence, not on the
  // door's plain-output colour.
  uint8_t ansiAttr = 0x07;
  int top = 1;
  int bottom = 23;
  uint64_t generation = 1;
  int bells = 0;

  ParseState state = ParseState::kGround;
  int sequenceBytes = 0;
  int parameterCount = 0;
  std::array<int, kMaxParameters> parameters{};
  bool privateMarker = false;
};

Screen screen;

// Through the raw cells: under the sanitizers std::array's operator[] stays out of line, and a whole
// page goes through here on every scroll.
ScreenCell& CellAt(int row, int column) { return screen.cells.data()[(row - 1) * kScreenColumns + (column - 1)]; }
bool OnPage(int row, int column) { return row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns; }
void Changed() { ++screen.generation; }

void MoveCursor(int row, int column) {
  screen.row = std::clamp(row, 1, kScreenRows);
  screen.column = std::clamp(column, 1, kScreenColumns);
  screen.wrapPending = false;
  Changed();
}

void FillRow(int row, int fromColumn, int toColumn, uint8_t attr) {
  if (fromColumn > toColumn) return;
  ScreenCell* from = &CellAt(row, fromColumn);
  std::fill(from, from + (toColumn - fromColumn + 1), ScreenCell{' ', attr});
}

// The rows below the top move up one as a block: a scroll comes with every line of a full screen.
void ScrollTextArea() {
  ScreenCell* top = &CellAt(screen.top, 1);
  std::copy(top + kScreenColumns, top + (screen.bottom - screen.top + 1) * kScreenColumns, top);
  FillRow(screen.bottom, 1, kScreenColumns, screen.attr);
  Changed();
}

// The line feed: down one row, scrolling the text area when the cursor is on its bottom row.
// Below the bottom row of the page there is nothing to scroll into, so the cursor stays there.
void LineFeed() {
  if (screen.row == screen.bottom) ScrollTextArea();
  else if (screen.row < kScreenRows) ++screen.row;
  screen.wrapPending = false;
  Changed();
}

// A glyph in column 80 leaves the cursor there until the next glyph, so that a line filled to
// its end and followed by CR LF (what the text writer does) moves down one row, not two.
void PutGlyph(uint8_t ch) {
  if (screen.wrapPending) {
    screen.column = 1;
    LineFeed();
  }
  CellAt(screen.row, screen.column) = ScreenCell{ch, screen.attr};
  if (screen.column < kScreenColumns) ++screen.column;
  else screen.wrapPending = true;
  Changed();
}

// The colour forms: 0 resets to 7 on 0, 1 brightens, 5 blinks, 30-37 and 40-47 pick the ANSI
// colours, which run in the other bit order from the PC's (ANSI red 1 is PC red 4).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void SelectGraphicRendition() {
  if (screen.parameterCount == 0) screen.parameters[screen.parameterCount++] = 0;
  uint8_t& attr = screen.ansiAttr;
  for (int i = 0; i < screen.parameterCount; ++i) {
    int p = screen.parameters[i];
    if (p == 0) attr = 0x07;
    else if (p == 1) attr |= 0x08;
    else if (p == 5) attr |= 0x80;
    else if (p >= 30 && p <= 37) attr = static_cast<uint8_t>((attr & 0xF8) | kAnsiToPc[p - 30]);
    else if (p >= 40 && p <= 47) attr = static_cast<uint8_t>((attr & 0x8F) | (kAnsiToPc[p - 40] << 4));
  }
  screen.attr = attr;
}

int Parameter(int index, int fallback) {
  if (index >= screen.parameterCount || screen.parameters[index] == 0) return fallback;
  return screen.parameters[index];
}

void RunSequence(char final) {
  if (screen.privateMarker) return;  // ESC[?25h and the like: not the door's, ignored
  switch (final) {
    case 'H':  // cursor position
    case 'f': MoveCursor(Parameter(0, 1), Parameter(1, 1)); break;
    case 'm': SelectGraphicRendition(); break;
    case 'J':  // ED, only the whole-page form; it homes the cursor too, as the door's screens expect
      if (screen.parameterCount >= 1 && screen.parameters[0] == 2) {
        for (int row = 1; row <= kScreenRows; ++row) FillRow(row, 1, kScreenColumns, screen.attr);
        MoveCursor(1, 1);
      }
      break;
    case 'K': {  // erase in line: 0 to the end, 1 to the cursor, 2 the whole row
      int mode = screen.parameterCount == 0 ? 0 : screen.parameters[0];
      if (mode == 0) FillRow(screen.row, screen.column, kScreenColumns, screen.attr);
      if (mode == 1) FillRow(screen.row, 1, screen.column, screen.attr);
      if (mode == 2) FillRow(screen.row, 1, kScreenColumns, screen.attr);
      Changed();
      break;
    }
    default: break;
  }
}

void Ground(uint8_t byte) {
  switch (byte) {
    case 27: screen.state = ParseState::kEscape; break;
    case 13:
      screen.column = 1;
      screen.wrapPending = false;
      Changed();
      break;
    case 10: LineFeed(); break;
    case 8:
      screen.wrapPending = false;
      screen.column = std::max(1, screen.column - 1);
      Changed();
      break;
    case 7:
      ++screen.bells;
      Changed();
      break;
    default: PutGlyph(byte); break;
  }
}

void StartSequence() {
  screen.state = ParseState::kCsi;
  screen.sequenceBytes = 0;
  screen.parameterCount = 0;
  screen.parameters.fill(0);
  screen.privateMarker = false;
}

void Csi(uint8_t byte) {
  if (byte == 27) {  // a new sequence abandons the unfinished one
    screen.state = ParseState::kEscape;
    return;
  }
  if (byte < 0x20 || byte >= 0x7F) {  // not part of any sequence: drop it and show the byte
    screen.state = ParseState::kGround;
    Ground(byte);
    return;
  }
  if (++screen.sequenceBytes > kMaxSequenceBytes) {
    screen.state = ParseState::kGround;
    return;
  }
  if (byte >= '0' && byte <= '9') {
    if (screen.parameterCount == 0) screen.parameterCount = 1;
    int& p = screen.parameters[screen.parameterCount - 1];
    p = std::min(p * 10 + (byte - '0'), kMaxParameterValue);
  } else if (byte == ';') {
    if (screen.parameterCount == 0) screen.parameterCount = 1;
    if (screen.parameterCount < kMaxParameters) screen.parameters[screen.parameterCount++] = 0;
  } else if (byte >= 0x3C && byte <= 0x3F) {
    screen.privateMarker = true;
  } else if (byte >= 0x40) {
    screen.state = ParseState::kGround;
    RunSequence(static_cast<char>(byte));
  }
  // intermediate bytes 0x20-0x2F and ':' are carried along and ignored
}

}  // namespace

void ScreenReset() {
  uint64_t generation = screen.generation;
  screen = Screen{};
  screen.cells.fill(ScreenCell{});
  screen.generation = generation + 1;
}

ScreenCell ScreenGetCell(int row, int column) {
  if (!OnPage(row, column)) return {};
  return CellAt(row, column);
}

void ScreenPutCell(int row, int column, uint8_t ch, uint8_t attr) {
  if (!OnPage(row, column)) return;
  CellAt(row, column) = ScreenCell{ch, attr};
  Changed();
}

void ScreenWriteAt(int row, int column, std::string_view text, uint8_t attr) {
  for (char ch : text) ScreenPutCell(row, column++, static_cast<uint8_t>(ch), attr);
}

void ScreenSetCursor(int row, int column) { MoveCursor(row, column); }
int ScreenCursorRow() { return screen.row; }
int ScreenCursorColumn() { return screen.column; }

void ScreenShowCursor(bool visible) {
  screen.cursorVisible = visible;
  Changed();
}

bool ScreenCursorVisible() { return screen.cursorVisible; }

// As the attribute byte is packed: foregrounds 16-31 set the blink bit, a background of 8-15
// reaches bit 7 as well.
void ScreenSetColor(int foreground, int background) {
  int attr = ((foreground & 16) ? 0x80 : 0) | ((background & 15) << 4) | (foreground & 15);
  screen.attr = static_cast<uint8_t>(attr);
}

uint8_t ScreenCurrentAttr() { return screen.attr; }

void ScreenSetTextArea(int top, int bottom) {
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, top, kScreenRows);
  screen.top = top;
  screen.bottom = bottom;
}

int ScreenTextAreaTop() { return screen.top; }
int ScreenTextAreaBottom() { return screen.bottom; }

void ScreenClear() {
  for (int row = screen.top; row <= screen.bottom; ++row) FillRow(row, 1, kScreenColumns, screen.attr);
  MoveCursor(screen.top, 1);
}

// The BIOS teletype: the glyph takes the attribute already in the cell, and the cursor moves on
// at once, to the next row after column 80.
void ScreenTeletype(uint8_t ch) {
  ScreenCell& cell = CellAt(screen.row, screen.column);
  cell.ch = ch;
  screen.wrapPending = false;
  if (screen.column < kScreenColumns) {
    ++screen.column;
  } else {
    screen.column = 1;
    LineFeed();
  }
  Changed();
}

void ConsoleWrite(std::string_view bytes) {
  for (char c : bytes) {
    auto byte = static_cast<uint8_t>(c);
    switch (screen.state) {
      case ParseState::kGround: Ground(byte); break;
      case ParseState::kEscape:
        if (byte == '[') {
          StartSequence();
        } else if (byte == 27) {
          screen.state = ParseState::kEscape;
        } else {  // a two-byte form the door never writes is dropped; a control byte still acts
          screen.state = ParseState::kGround;
          if (byte < 0x20 || byte >= 0x7F) Ground(byte);
        }
        break;
      case ParseState::kCsi: Csi(byte); break;
    }
  }
}

void ScreenCopyPage(ScreenBuffer& out) {
  const ScreenCell* cells = screen.cells.data();
  uint16_t* packed = out.data();
  for (size_t i = 0; i < out.size(); ++i) packed[i] = static_cast<uint16_t>(cells[i].ch | (cells[i].attr << 8));
}

uint64_t ScreenGeneration() { return screen.generation; }
int ScreenBellCount() { return screen.bells; }
