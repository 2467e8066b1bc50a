#include "output/ScrSave.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ScrSave(ScreenBuffer& buffer, int16_t page, int16_t fast) {}
