#include "dropfiles/door_sys.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ReadDoorSys() {}
void WriteDoorSys() {}
