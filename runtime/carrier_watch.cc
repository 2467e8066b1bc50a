#include "runtime/carrier_watch.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

[[noreturn]] void CarrierLost() { throw DoorExit{99}; }
void CarrierWatchArm() {}
void CarrierWatchDisarm() {}
bool CarrierWatchArmed() { return {}; }
void CarrierWatchPoll() {}
