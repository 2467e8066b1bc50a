#include "interact/get_input.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void GetInput(int16_t maxLength, int16_t foreground, int16_t background, const std::string& prompt, int16_t row, int16_t column, int16_t echo) {}
int16_t KeyCode(const std::string& keyText) { return {}; }
