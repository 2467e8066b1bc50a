#include "dropfiles/gtuser.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ReadGtuserBbs() {}
