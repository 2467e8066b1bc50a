#include "platform/clock.h"

#include <time.h>

#include <cstdio>

namespace {

bool fakeMode = false;
ClockTime fakeNow;
// The fake counter starts a day in, as a real monotonic clock is far from zero by the time a
// door runs; code that starts a "last time" at 0 behaves the same under both.
constexpr int64_t kFakeMonotonicOrigin = 86'400'000;
int64_t fakeMonotonic = kFakeMonotonicOrigin;

constexpr int64_t kMsPerDay = 86'400'000;

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's civil algorithms).
int64_t DaysFromCivil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t dayOfEra = days - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthPart = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthPart + 2) / 5 + 1);
  month = static_cast<int>(monthPart < 10 ? monthPart + 3 : monthPart - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

int64_t MsOfDay(const ClockTime& t) {
  return ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

}  // namespace

ClockTime ClockNow() {
  if (fakeMode) return fakeNow;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  ClockTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  // A leap second shows as second 60; DOS never gave one.
  t.second = local.tm_sec > 59 ? 59 : local.tm_sec;
  t.millisecond = static_cast<int>(now.tv_nsec / 1'000'000);
  return t;
}

int64_t ClockMonotonicMs() {
  if (fakeMode) return fakeMonotonic;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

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

void ClockUseFake(const ClockTime& start) {
  fakeMode = true;
  fakeNow = start;
  fakeMonotonic = kFakeMonotonicOrigin;
}

// Setting the wall clock leaves the millisecond counter alone, as on a real machine.
void ClockSetFake(const ClockTime& now) { fakeNow = now; }

void ClockAdvanceMs(int64_t ms) {
  if (!fakeMode || ms <= 0) return;
  fakeMonotonic += ms;
  int64_t days = DaysFromCivil(fakeNow.year, fakeNow.month, fakeNow.day);
  int64_t msOfDay = MsOfDay(fakeNow) + ms;
  days += msOfDay / kMsPerDay;
  msOfDay %= kMsPerDay;
  CivilFromDays(days, fakeNow.year, fakeNow.month, fakeNow.day);
  fakeNow.millisecond = static_cast<int>(msOfDay % 1000);
  fakeNow.second = static_cast<int>(msOfDay / 1000 % 60);
  fakeNow.minute = static_cast<int>(msOfDay / 60'000 % 60);
  fakeNow.hour = static_cast<int>(msOfDay / 3'600'000);
}

void ClockUseReal() { fakeMode = false; }

bool ClockIsFake() { return fakeMode; }
