#include "runtime/startup.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void StartUp() {}
void CloseConfigFile() {}
