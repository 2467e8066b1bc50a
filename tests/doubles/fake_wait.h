#pragma once
// The wait on the fake clock, installed at the wait's seam (platform/wait.h) by ClockUseFake.
// It never sleeps: it runs the scripted events that fall due before the timeout (a key, a byte
// from the caller, a hang-up) and moves the fake clock on to the moment of the wake.
#include <cstdint>
#include <functional>

#include "platform/wait.h"

// Runs action when the fake monotonic clock reaches atMs (ClockMonotonicMs time).
void WaitFakeSchedule(int64_t atMs, std::function<void()> action);
void WaitFakeReset();     // no events; the wake count back to 0
int64_t WaitWakeCount();  // times PlatformWait or PlatformSleepMs returned since the reset
