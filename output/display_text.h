#pragma once
// The only way text reaches the screens: one text at a row and column, in colours, to the local
// screen and (with a caller on the line) to the caller, the colour markup turned into ANSI.
#include <cstdint>
#include <string>
#include <string_view>

void DisplayText(std::string& text, int16_t foreground, int16_t background, int16_t blink, int16_t bell, int16_t row, int16_t column, int16_t newLineAfter, int16_t centre, int16_t caseMode);
void DisplayText(std::string_view text, int16_t foreground, int16_t background, int16_t blink, int16_t bell, int16_t row, int16_t column, int16_t newLineAfter, int16_t centre, int16_t caseMode);
void NewLines(int16_t count);
void StripColorModifiers(std::string& text, int16_t start);

// Sends bytes to the caller when one is on the line and the port is open, then lets the carrier
// watch act on a hang-up that the send noticed.
void SendToCaller(std::string_view bytes);
