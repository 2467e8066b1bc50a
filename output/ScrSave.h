#pragma once
#include <cstdint>

#include "platform/screen.h"

// Copies the local text page into buffer, cell i - 1 of the page into element i - 1.
void ScrSave(ScreenBuffer& buffer, int16_t page, int16_t fast);
