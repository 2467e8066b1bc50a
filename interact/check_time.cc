#include "interact/check_time.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void CheckTime(int32_t& lastActivity) {}
