#include "interact/press_enter.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void PressEnter() {}
