#include "interact/status_line.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void StatusLine() {}
void StatusHelp() {}
