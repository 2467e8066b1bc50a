#pragma once
// The one place the door blocks. PlatformWait sleeps in ppoll on the caller's line and the
// sysop's keyboard until one of them has a byte, a signal is pending, or the timeout passes;
// it draws the sysop's screen first, so what the door wrote is on show while it waits.
// With the fake clock it does not sleep: it runs the scripted events that fall due before the
// timeout (a key, a byte from the caller, a hang-up) and moves the fake clock on.
#include <cstdint>
#include <functional>

enum WaitWake : int {
  kWakeTimeout = 0,
  kWakeLine = 1,
  kWakeKeyboard = 2,
  kWakeSignal = 4,
};

// Returns a mask of WaitWake bits. timeoutMs < 0 waits without a deadline.
int PlatformWait(int64_t timeoutMs, bool watchLine, bool watchKeyboard);
// Sleeps for ms, waking early only for a pending signal (the caller checks for it).
void PlatformSleepMs(int64_t ms);

// Test double: run action when the fake clock reaches atMs (ClockMonotonicMs time).
void WaitFakeSchedule(int64_t atMs, std::function<void()> action);
void WaitFakeReset();
// Number of times PlatformWait/PlatformSleepMs returned, for wake-up counting.
int64_t WaitWakeCount();
