/*
 * Queues scripted keys and hands them out in the order they were pressed. Typed text becomes key
 * events through the same queue, which the fake wait checks to decide whether a wait would wake.
 * The printing functions turn a key event into readable text for failed test messages.
 */
#include "doubles/fake_keyboard.h"

#include <deque>
#include <ostream>

namespace {

class FakeKeyboard final : public KeySource {
 public:
  std::optional<KeyEvent> Read() override {
    // An empty queue answers at once with no key, so reading never blocks.
    if (pressed.empty()) return std::nullopt;
    KeyEvent key = pressed.front();
    pressed.pop_front();
    return key;
  }
  int PollFd() override { return -1; }  // the fake wait asks KeyboardFakeHasInput instead
  std::deque<KeyEvent> pressed;
};

FakeKeyboard fake;
bool installed = false;

}  // namespace

void KeyboardUseFake() {
  fake.pressed.clear();
  KeyboardInstall(&fake);
  installed = true;
}

void KeyboardUseReal() {
  fake.pressed.clear();
  KeyboardInstall(nullptr);
  installed = false;
}

void KeyboardFakePress(KeyEvent key) { fake.pressed.push_back(key); }

void KeyboardFakeType(std::string_view chars) {
  for (char ch : chars) {
    if (ch == '\r') KeyboardFakePress({Key::Enter, '\r'});
    else if (ch == 8) KeyboardFakePress({Key::Backspace, 8});
    else if (ch == 27) KeyboardFakePress({Key::Esc, 27});
    else KeyboardFakePress({Key::Char, ch});
  }
}

// Keys can be queued while the real keyboard is installed, but they count as input only while the
// fake is in place.
bool KeyboardFakeHasInput() { return installed && !fake.pressed.empty(); }

const char* KeyName(Key key) {
  // Indexed by the numeric value of Key, so the order here must follow the enum; a value past the
  // end prints "?".
  static constexpr const char* kNames[] = {"Char",  "Enter", "Backspace", "Esc",  "Up",   "Down",   "Left",
                                           "Right", "Home",  "End",       "PgUp", "PgDn", "Insert", "Delete",
                                           "F1",    "F2",    "F3",        "F4",   "F5",   "F6",     "F7",
                                           "F8",    "F9",    "F10",       "AltX", "AltN", "Alt"};
  const auto index = static_cast<size_t>(key);
  return index < std::size(kNames) ? kNames[index] : "?";
}

void PrintTo(const KeyEvent& event, std::ostream* out) {
  *out << KeyName(event.key);
  if (event.key == Key::Char || event.key == Key::Alt) {
    // Through unsigned char, so byte 0x80 prints as 128 and not as a negative number where char is
    // signed.
    const int code = static_cast<unsigned char>(event.ch);
    if (code >= 0x20 && code < 0x7F) *out << " '" << event.ch << "'";
    else *out << " " << code;
  } else if (event.ch != 0) {
    *out << " (" << static_cast<int>(static_cast<unsigned char>(event.ch)) << ")";
  }
}
