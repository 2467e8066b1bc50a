#pragma once
// The sysop's console for a caller on a given port (1 when none is known yet), told by the run's
// line choices whether that port's line is standard input/output. OpenSysopConsole (door.h) asks
// with the drop file's port; a screen that can come before any line setting is read (the error
// trap's banner) asks with port 1 and the environment's settings alone (LineChoices{}).
#include <cstdint>

#include "platform/line_settings.h"

void OpenSysopConsoleFor(const LineChoices& lines, int16_t comPort);
