#pragma once
// ANSI colour sequences and the clearing of both screens.
#include <cstdint>
#include <string>

void AnsiColor(int16_t foreground, int16_t background, std::string& foregroundPart, std::string& backgroundPart);
std::string AnsiColorSequence(int16_t foreground, int16_t background);  // the two parts joined
void ClearScreen(int16_t& background);
void ClearScreen(int16_t&& background);
