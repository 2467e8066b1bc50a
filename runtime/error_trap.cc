#include "runtime/error_trap.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

[[noreturn]] void ErrorTrap(int16_t number, int16_t tag) { throw DoorExit{99}; }
std::string ErrorMessage(int16_t number) { return {}; }
void EmergencyRelease() {}
