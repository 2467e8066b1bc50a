#pragma once
#include "platform/screen.h"
#include "runtime/door.h"

void SysopChat(Door& door);
void SysopShell(Door& door);
// Writes rows 1 to 23 of a saved screen to both screens as coloured runs.
void RepaintScreen(Door& door, const ScreenBuffer& buffer);
