#pragma once
// The one place the door blocks. PlatformWait sleeps in ppoll on the caller's line and the
// sysop's keyboard until one of them has a byte, a signal is pending, or the timeout passes;
// it draws the sysop's screen first, so what the door wrote is on show while it waits.
// Both measure their time on the monotonic clock.
#include <cstdint>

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
// The same in microseconds, for the short first steps of a wait whose end no descriptor can
// announce (the caller's side taking the door's last bytes).
void PlatformSleepUs(int64_t us);

// The seam: how the door sleeps. The real sleep unless another is installed; only test code
// installs one (tests/doubles/fake_wait.h: scripted events on the fake clock, no real sleep).
class Waiter {
 public:
  virtual ~Waiter() = default;
  virtual int Wait(int64_t timeoutMs, bool watchLine, bool watchKeyboard) = 0;
  virtual void Sleep(int64_t ms) = 0;  // also called for ms <= 0, which does not sleep
  virtual void SleepUs(int64_t us) { Sleep((us + 999) / 1000); }
};
void WaitInstall(Waiter* waiter);  // nullptr: the real sleep again
