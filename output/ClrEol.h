#pragma once
#include <cstdint>

// Clears a line of the text area from a column to its end, on both screens.
void ClrEol(int16_t row, int16_t column, int16_t background);
