#include "runtime/door_clock.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/wait.h"
#include "runtime/carrier_watch.h"

// The PC timer ticked 1 193 182 / 65 536 = 18.2065 times a second; a waited second is 18 of
// those ticks. The tick counter is emulated on the monotonic clock and waited for asleep.

namespace {
constexpr int64_t kTicksPerTenMillionMs = 182065;  // ticks = ms * 18.2065 / 1000
constexpr int kTicksPerSecond = 18;
// The longest sleep between two looks at the carrier watch, so that an ending is never late.
constexpr int64_t kLongestSleepMs = 1000;

int64_t TickAt(int64_t ms) { return ms * kTicksPerTenMillionMs / 10000000; }
// The first millisecond at which the counter shows tick n.
int64_t MsOfTick(int64_t tick) { return (tick * 10000000 + kTicksPerTenMillionMs - 1) / kTicksPerTenMillionMs; }

// Waits for count seconds of ticks; stops early and returns true when a local key came.
bool WaitTicks(int16_t count, bool keyEnds) {
  if (count <= 0) return false;
  const int64_t target = TickAt(ClockMonotonicMs()) + int64_t{count} * kTicksPerSecond;
  for (;;) {
    if (keyEnds && !KeyboardRead().empty()) return true;
    int64_t now = ClockMonotonicMs();
    if (TickAt(now) >= target) return false;
    int64_t sleep = std::min(MsOfTick(target) - now, kLongestSleepMs);
    if (keyEnds)
      PlatformWait(sleep, false, true);
    else
      PlatformSleepMs(sleep);
    CarrierWatchPoll();
  }
}
}  // namespace

int32_t SecondsOfDay() {
  ClockTime now = ClockNow();
  return now.hour * 3600 + now.minute * 60 + now.second;
}

int16_t MinuteOfDay() {
  ClockTime now = ClockNow();
  return static_cast<int16_t>(now.hour * 60 + now.minute);
}

std::string TimeOfDayHHMM() {
  ClockTime now = ClockNow();
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", now.hour % 100, now.minute % 100);
  return text;
}

void WaitSeconds(int16_t count) { WaitTicks(count, false); }

void WaitSecondsOrKey(int16_t count) { WaitTicks(count, true); }
