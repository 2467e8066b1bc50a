#pragma once
#include <cstdint>
#include <string>

// Reads one line (or one key with maxLength 1) from the caller and the sysop; the door's
// heartbeat while it waits: time checks, status refresh, carrier watch and the sysop's hot keys.
void GetInput(int16_t maxLength, int16_t foreground, int16_t background, const std::string& prompt, int16_t row, int16_t column, int16_t echo);
int16_t KeyCode(const std::string& keyText);
