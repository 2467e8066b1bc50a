#include "dropfiles/sfdoors.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ReadSfdoorsDat() {}
void WriteSfdoorsDat() {}
