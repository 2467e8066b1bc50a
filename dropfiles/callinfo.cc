#include "dropfiles/callinfo.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ReadCallinfoBbs() {}
void WriteCallinfoBbs() {}
