#include "runtime/door_clock.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

int32_t SecondsOfDay() { return {}; }
int16_t MinuteOfDay() { return {}; }
std::string TimeOfDayHHMM() { return {}; }
void WaitSeconds(int16_t count) {}
void WaitSecondsOrKey(int16_t count) {}
