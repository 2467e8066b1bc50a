/*
 * Readings go through one source pointer, the system clock until another is installed, so the date
 * and time texts follow a replacement too.
 */
#include "platform/clock.h"

#include <time.h>

#include <cstdio>

namespace {

class SystemClock final : public ClockSource {
 public:
  ClockTime Now() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    ClockTime t;
    // tm counts years from 1900 and months from 0: 93 and 0 become 1993 and 1.
    t.year = local.tm_year + 1900;
    t.month = local.tm_mon + 1;
    t.day = local.tm_mday;
    t.hour = local.tm_hour;
    t.minute = local.tm_min;
    // A leap second shows as second 60, which no time text of the door may hold.
    t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    t.millisecond = static_cast<int>(now.tv_nsec / 1'000'000);
    return t;
  }
  int64_t MonotonicMs() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Seconds are widened before multiplying; 12 s and 345,678,901 ns give 12345.
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  }
};

SystemClock systemClock;
ClockSource* source = &systemClock;

}  // namespace

ClockTime ClockNow() { return source->Now(); }
int64_t ClockMonotonicMs() { return source->MonotonicMs(); }

std::string ClockDateText() {
  const ClockTime t = ClockNow();
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", t.month, t.day, t.year);
  return text;
}

std::string ClockTimeText() {
  const ClockTime t = ClockNow();
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

// Only the pointer is kept, so an installed source must outlive its use here.
void ClockInstall(ClockSource* installed) { source = installed ? installed : &systemClock; }
