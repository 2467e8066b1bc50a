#include "output/screen_control.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void AnsiColor(int16_t foreground, int16_t background, std::string& foregroundPart, std::string& backgroundPart) {}
std::string AnsiColorSequence(int16_t foreground, int16_t background) { return {}; }
void ClearScreen(int16_t& background) {}
void ClearScreen(int16_t&& background) {}
