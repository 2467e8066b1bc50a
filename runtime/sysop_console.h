#pragma once
// The sysop's console for a caller on a given port (1 when none is known yet). OpenSysopConsole
// (door.h) asks with the drop file's port; a screen that can come before any drop file (the
// error trap's banner) asks with port 1.
#include <cstdint>

void OpenSysopConsoleFor(int16_t comPort);
