/*
 * Each time of day comes from a single clock reading, so its parts agree; the wait loops on a
 * monotonic deadline and polls the carrier watch after each wake.
 */
#include "runtime/door_clock.h"

#include <cstdio>

#include "platform/clock.h"
#include "platform/wait.h"
#include "runtime/carrier_watch.h"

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

void WaitSeconds(Door& door, int16_t count) {
  if (count <= 0) return;
  const int64_t deadline = ClockMonotonicMs() + int64_t{count} * 1000;
  // A signal can end a wait early, so the time left is worked out anew.
  for (;;) {
    int64_t now = ClockMonotonicMs();
    if (now >= deadline) return;
    // Nothing but a signal can change anything before the deadline: no line or key is watched.
    PlatformWait(deadline - now, false, false);
    CarrierWatchPoll(door);
  }
}
