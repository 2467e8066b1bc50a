#include "platform/screen.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ScreenReset() {}
ScreenCell ScreenGetCell(int row, int column) { return {}; }
void ScreenPutCell(int row, int column, uint8_t ch, uint8_t attr) {}
void ScreenWriteAt(int row, int column, std::string_view text, uint8_t attr) {}
void ScreenSetCursor(int row, int column) {}
int ScreenCursorRow() { return {}; }
int ScreenCursorColumn() { return {}; }
void ScreenShowCursor(bool visible) {}
bool ScreenCursorVisible() { return {}; }
void ScreenSetColor(int foreground, int background) {}
uint8_t ScreenCurrentAttr() { return {}; }
void ScreenSetTextArea(int top, int bottom) {}
int ScreenTextAreaTop() { return {}; }
int ScreenTextAreaBottom() { return {}; }
void ScreenClear() {}
void ScreenTeletype(uint8_t ch) {}
void ConsoleWrite(std::string_view bytes) {}
void ScreenCopyPage(ScreenBuffer& out) {}
uint64_t ScreenGeneration() { return {}; }
int ScreenBellCount() { return {}; }
