#include "output/ClrEol.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ClrEol(int16_t row, int16_t column, int16_t background) {}
