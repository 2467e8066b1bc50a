#include "platform/wait.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

int PlatformWait(int64_t timeoutMs, bool watchLine, bool watchKeyboard) { return {}; }
void PlatformSleepMs(int64_t ms) {}
void WaitFakeSchedule(int64_t atMs, std::function<void()> action) {}
void WaitFakeReset() {}
int64_t WaitWakeCount() { return {}; }
