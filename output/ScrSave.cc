/*
 * Has CopyTextScreen write the local page straight into the buffer's storage.
 */
#include "output/ScrSave.h"

#include "output/local_screen.h"

void ScrSave(ScreenBuffer& buffer, int16_t page, int16_t fast) { CopyTextScreen(buffer.data(), page, fast); }
