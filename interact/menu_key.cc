#include "interact/menu_key.h"

#include <string>

#include "interact/get_input.h"
#include "interact/input_state.h"
#include "output/display_text.h"

namespace {

constexpr char kEnter = '\r';

char Folded(char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; }

// The set's own spelling of the key, or 0 when the key is none of the set's.
char Answer(std::string_view keys, char typed) {
  if (keys.empty()) return typed;
  for (char key : keys)
    if (Folded(key) == Folded(typed)) return key;
  return 0;
}

}  // namespace

char MenuKey(Door& door, const MenuKeyRequest& request) {
  const TextStyle style{.foreground = request.foreground, .background = request.background};
  if (!request.prompt.empty()) DisplayText(door, request.prompt, style);
  for (;;) {
    // One key, not shown, and no line end of GetInput's own: the answer is echoed below.
    door.input.skipNewLine = true;
    const std::string typed = GetInput(
        door, InputRequest{.maxLength = 1, .foreground = request.foreground, .background = request.background});
    // An empty line is Enter; the escape character alone is the sysop ending a chat, no key.
    if (typed.size() > 1 || (typed.size() == 1 && typed[0] == kEscapeChar)) continue;
    const char key = Answer(request.keys, typed.empty() ? kEnter : typed[0]);
    if (key == 0) continue;
    if (request.echo) {
      if (key != kEnter)
        DisplayText(door, std::string(1, key),
                    TextStyle{.foreground = request.foreground, .background = request.background, .literal = true});
      NewLines(door, 1);
    }
    return key;
  }
}
