#include "dropfiles/tribbs.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ReadTribbsSys() {}
void WriteTribbsSys() {}
