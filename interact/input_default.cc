#include "interact/input_default.h"

#include <string>

#include "output/display_text.h"

std::string InputWithDefault(Door& door, const InputRequest& request, std::string_view defaultText) {
  DisplayText(door, request.prompt, TextStyle{.foreground = request.foreground, .background = request.background},
              Placement{.row = request.row, .column = request.column});
  // The default is the door's or the board's data (a caller's name may hold '^' or '|'): no markup.
  if (!defaultText.empty())
    DisplayText(door, "[" + std::string(defaultText) + "] ",
                TextStyle{.foreground = request.foreground, .background = request.background, .literal = true});
  InputRequest typing = request;
  typing.prompt.clear();
  typing.row = 0;
  typing.column = 0;
  std::string typed = GetInput(door, typing);
  // The sysop's Esc ending a chat line is passed on as GetInput gives it.
  return typed.empty() ? std::string(defaultText) : typed;
}
