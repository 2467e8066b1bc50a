#include "platform/keyboard.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

std::string KeyboardRead() { return {}; }
int KeyboardPollFd() { return {}; }
void KeyboardUseFake() {}
void KeyboardUseReal() {}
void KeyboardFakePress(std::string_view pcKey) {}
bool KeyboardFakeHasInput() { return {}; }
