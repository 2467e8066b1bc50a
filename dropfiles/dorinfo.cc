#include "dropfiles/dorinfo.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ReadDorinfoDef() {}
void WriteDorinfoDef() {}
