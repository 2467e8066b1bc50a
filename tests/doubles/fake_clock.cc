#include "doubles/fake_clock.h"

#include "doubles/fake_wait_install.h"
#include "platform/wait.h"

namespace {

constexpr int64_t kMsPerDay = 86'400'000;
// The fake counter starts a day in, as a real monotonic clock is far from zero by the time a
// door runs; code that starts a "last time" at 0 behaves the same under both.
constexpr int64_t kFakeMonotonicOrigin = kMsPerDay;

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

// The wall clock is kept as local milliseconds since 1970-01-01 00:00, so that any step carries
// across days, months and years both ways.
int64_t WallMs(const ClockTime& t) {
  const int64_t msOfDay = ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
  return DaysFromCivil(t.year, t.month, t.day) * kMsPerDay + msOfDay;
}

ClockTime CivilOf(int64_t wallMs) {
  int64_t days = wallMs / kMsPerDay;
  int64_t msOfDay = wallMs % kMsPerDay;
  if (msOfDay < 0) {
    msOfDay += kMsPerDay;
    --days;
  }
  ClockTime t;
  CivilFromDays(days, t.year, t.month, t.day);
  t.millisecond = static_cast<int>(msOfDay % 1000);
  t.second = static_cast<int>(msOfDay / 1000 % 60);
  t.minute = static_cast<int>(msOfDay / 60'000 % 60);
  t.hour = static_cast<int>(msOfDay / 3'600'000);
  return t;
}

class FakeClock final : public ClockSource {
 public:
  ClockTime Now() override { return CivilOf(wallMs); }
  int64_t MonotonicMs() override { return monotonicMs; }
  int64_t wallMs = 0;
  int64_t monotonicMs = kFakeMonotonicOrigin;
};

FakeClock fake;
bool installed = false;

}  // namespace

void ClockUseFake(const ClockTime& start) {
  fake.wallMs = WallMs(start);
  fake.monotonicMs = kFakeMonotonicOrigin;
  ClockInstall(&fake);
  WaitInstallFake();
  installed = true;
}

void ClockSetFake(const ClockTime& now) { fake.wallMs = WallMs(now); }

void ClockAdvanceMs(int64_t ms) {
  if (!installed || ms <= 0) return;
  fake.monotonicMs += ms;
  fake.wallMs += ms;
}

void ClockStepWall(int64_t seconds) { fake.wallMs += seconds * 1000; }

void ClockUseReal() {
  ClockInstall(nullptr);
  WaitInstall(nullptr);
  installed = false;
}

bool ClockIsFake() { return installed; }
