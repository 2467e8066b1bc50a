#include "runtime/shutdown.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

[[noreturn]] void ShutDown(std::string mode) { throw DoorExit{99}; }
