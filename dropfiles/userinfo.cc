#include "dropfiles/userinfo.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ReadUserinfoDat() {}
