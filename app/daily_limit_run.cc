#include "app/daily_limit_run.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

[[noreturn]] void DailyLimitRun() { throw DoorExit{99}; }
