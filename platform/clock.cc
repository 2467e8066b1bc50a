#include "platform/clock.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

ClockTime ClockNow() { return {}; }
int64_t ClockMonotonicMs() { return {}; }
std::string ClockDateText() { return {}; }
std::string ClockTimeText() { return {}; }
void ClockUseFake(const ClockTime& start) {}
void ClockSetFake(const ClockTime& now) {}
void ClockAdvanceMs(int64_t ms) {}
void ClockUseReal() {}
bool ClockIsFake() { return {}; }
