#include "output/display_text.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void DisplayText(std::string& text, int16_t foreground, int16_t background, int16_t blink, int16_t bell, int16_t row, int16_t column, int16_t newLineAfter, int16_t centre, int16_t caseMode) {}
void DisplayText(std::string_view text, int16_t foreground, int16_t background, int16_t blink, int16_t bell, int16_t row, int16_t column, int16_t newLineAfter, int16_t centre, int16_t caseMode) {}
void NewLines(int16_t count) {}
void StripColorModifiers(std::string& text, int16_t start) {}
void SendToCaller(std::string_view bytes) {}
