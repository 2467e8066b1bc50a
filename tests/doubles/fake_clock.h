#pragma once
// A settable clock for tests, installed at the clock's seam (platform/clock.h). The fake moves
// only when a test advances it or when the door sleeps or waits on it (the fake wait,
// fake_wait.h, which ClockUseFake installs with it). The wall clock and the monotonic counter
// are apart: a test can set or step the wall clock while the counter runs on, as the system's
// clock does when daylight-saving time begins or ends.
#include <cstdint>

#include "platform/clock.h"

void ClockUseFake(const ClockTime& start);  // the counter starts a day in, the wall clock at start
void ClockSetFake(const ClockTime& now);    // the wall clock only
void ClockAdvanceMs(int64_t ms);            // both; carries across midnight into the next date; ms <= 0 does nothing
void ClockStepWall(int64_t seconds);        // the wall clock only, forward or back
void ClockUseReal();                        // the system clock and the real wait again
bool ClockIsFake();
