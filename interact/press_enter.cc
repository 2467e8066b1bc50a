#include "interact/press_enter.h"

#include <cstdint>

#include "interact/get_input.h"
#include "interact/input_state.h"
#include "output/display_text.h"
#include "output/output_state.h"
#include "output/screen_control.h"

void PressEnter(Door& door) {
  OutputState& out = door.output;
  if (out.cursorRow == 23) {
    NewLines(door, 1);
  } else {
    ClrEol(door, 23, 1, 0);
  }
  const int16_t row = out.cursorRow, column = out.cursorColumn;
  DisplayText(door, door.session.texts.continuePrompt, TextStyle{.foreground = 12},
              Placement{.row = 23, .column = 1, .centre = true});
  door.input.skipNewLine = true;
  GetInput(door, InputRequest{.maxLength = 1, .foreground = 10, .background = 0});
  ClrEol(door, 23, 1, 0);
  out.cursorRow = row;
  out.cursorColumn = column;
}
