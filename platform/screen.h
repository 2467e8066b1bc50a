#pragma once
// The local PC text screen, our own: an 80x25 page of cells (a code page 437 character and an
// attribute byte), a cursor with visibility, the current colour, and the scrolling text area.
// ConsoleWrite is the console output of the door: it interprets the sequences the door itself
// produces (ESC[r;cf and ESC[r;cH, the colour sequences with the blink digit 5, ESC[0m, ESC[2J,
// ESC[K and ESC[0K) and CR, LF (scrolling the text area), BS and BEL; every other byte shows as
// its CP437 glyph. A sequence split across two writes is parsed as if it came whole.
// The sysop's terminal (console.h) draws this model; nothing else reaches that terminal.
// Rows and columns are 1-based. Attribute: bits 0-3 foreground, 4-6 background, 7 blink.
#include <array>
#include <cstdint>
#include <string_view>

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
using ScreenBuffer = std::array<uint16_t, kScreenRows * kScreenColumns>;  // char low, attr high

struct ScreenCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
};

void ScreenReset();  // blank page, colour 7 on 0, cursor (1,1) shown, area 1..23
ScreenCell ScreenGetCell(int row, int column);
void ScreenPutCell(int row, int column, uint8_t ch, uint8_t attr);             // the BIOS write; cursor stays
void ScreenWriteAt(int row, int column, std::string_view text, uint8_t attr);  // glyphs only, no controls
void ScreenSetCursor(int row, int column);
int ScreenCursorRow();
int ScreenCursorColumn();
void ScreenShowCursor(bool visible);
bool ScreenCursorVisible();
void ScreenSetColor(int foreground, int background);  // foreground 16..31 blinks
uint8_t ScreenCurrentAttr();
void ScreenSetTextArea(int top, int bottom);
int ScreenTextAreaTop();
int ScreenTextAreaBottom();
void ScreenClear();                         // the text area in the current colour; cursor to its top left
void ScreenTeletype(uint8_t ch);            // the BIOS teletype write of one glyph at the cursor
void ConsoleWrite(std::string_view bytes);  // console output with ANSI interpretation
void ScreenCopyPage(ScreenBuffer& out);

uint64_t ScreenGeneration();  // changes whenever a cell or the cursor changes
int ScreenBellCount();        // BEL bytes written so far (the renderer rings them)
