#include "output/ClrEol.h"

#include <string>

#include "dropfiles/door_session.h"
#include "output/display_text.h"
#include "output/screen_control.h"
#include "platform/screen.h"

void ClrEol(int16_t row, int16_t column, int16_t background) {
  if (row < 1 || row > 23 || column < 1 || column > 80) return;

  const std::string clear = AnsiColorSequence(15, background) + "\x1b[0K";
  if (session.screenOn == -1) {
    // No line end after the clear: on row 23, the last of the text area, it would scroll the
    // sysop's screen up a line that the caller's screen keeps. The cursor is placed again below.
    ScreenSetCursor(row, column);
    ConsoleWrite(clear);
  }
  if (session.localMode == 0) {
    // Moves the caller's cursor (and the tracked position) to the place first.
    DisplayText(std::string_view(), 0, 0, 0, 0, row, column, 0, 0, 0);
    SendToCaller(clear);
  }
  DisplayText(std::string_view(), 0, 0, 0, 0, session.cursorRow, session.cursorColumn, 0, 0, 0);
  ScreenSetCursor(session.cursorRow, session.cursorColumn);
}
