#pragma once
// An in-memory keyboard, installed at the keyboard's seam (platform/keyboard.h).
#include <iosfwd>
#include <string_view>

#include "platform/keyboard.h"

void KeyboardUseFake();  // an empty fake
void KeyboardUseReal();  // the sysop's terminal again
void KeyboardFakePress(KeyEvent key);
// Each byte one key: '\r' Enter, 8 Backspace, 27 Esc, anything else a Char.
void KeyboardFakeType(std::string_view chars);
bool KeyboardFakeHasInput();

// For test messages: "F8", "Char 'a'", "Alt 'q'".
const char* KeyName(Key key);
void PrintTo(const KeyEvent& event, std::ostream* out);
