#include "interact/press_enter.h"

#include <cstdint>
#include <string_view>

#include "dropfiles/door_session.h"
#include "interact/get_input.h"
#include "output/ClrEol.h"
#include "output/display_text.h"

void PressEnter() {
  if (session.cursorRow == 23) {
    NewLines(1);
  } else {
    ClrEol(23, 1, 0);
  }
  const int16_t row = session.cursorRow, column = session.cursorColumn;
  DisplayText(std::string_view(" Press <%}ENTER}> to Continue "), 12, 0, 0, 0, 23, 1, 0, 1, 0);
  session.skipInputNewLine = 1;
  GetInput(1, 10, 0, "", 0, 0, 0);
  ClrEol(23, 1, 0);
  session.cursorRow = row;
  session.cursorColumn = column;
}
