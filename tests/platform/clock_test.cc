/*
 * Tests the clock in both its modes: a fake one that moves only when told to, and the system's
 * real one. Two quantities are kept apart: the wall date and time, and a millisecond counter for
 * durations. Advancing moves both, while stepping or setting the wall clock moves only the date
 * and time. The mode outlives a single call, so the test that turns to the real clock goes back to
 * the fake at its end.
 */
#include "platform/clock.h"

#include <time.h>

#include <cstdio>

#include "door_fixture.h"

namespace {

using ClockTest = DoorTest;

// Date and time come from two calls, which agree on the fake clock because nothing moves it
// between them.
std::string Stamp() { return ClockDateText() + " " + ClockTimeText(); }

TEST_F(ClockTest, AdvanceCarriesAcrossDayMonthAndYearEnds) {
  struct Case {
    ClockTime start;
    int64_t advanceMs;
    const char* expected;
  };
  // Forty days from January 31 are 28 to February 28 and 12 more to March 12, so one advance
  // crosses two month ends. The LL is needed: 40 days are 3,456,000,000 ms, more than a 32-bit int
  // holds. In the last case 999 ms must not round up to a second.
  const Case cases[] = {
      {{1993, 1, 31, 12, 34, 56, 0}, 0, "01-31-1993 12:34:56"},
      {{1993, 1, 31, 23, 59, 59, 999}, 1, "02-01-1993 00:00:00"},
      {{1999, 12, 31, 23, 59, 59, 500}, 500, "01-01-2000 00:00:00"},
      {{2000, 2, 28, 23, 0, 0, 0}, 3'600'000, "02-29-2000 00:00:00"},  // a leap year
      {{1900, 2, 28, 23, 0, 0, 0}, 3'600'000, "03-01-1900 00:00:00"},  // a century that is not
      {{2023, 2, 28, 23, 0, 0, 0}, 3'600'000, "03-01-2023 00:00:00"},
      {{2024, 4, 30, 23, 59, 0, 0}, 60'000, "05-01-2024 00:00:00"},
      {{1993, 1, 31, 12, 0, 0, 0}, 40LL * 86'400'000 + 1'000, "03-12-1993 12:00:01"},
      {{1993, 1, 31, 12, 0, 0, 0}, 999, "01-31-1993 12:00:00"},
  };
  for (const Case& c : cases) {
    ClockUseFake(c.start);
    ClockAdvanceMs(c.advanceMs);
    EXPECT_EQ(Stamp(), c.expected) << c.expected;
  }
}

TEST_F(ClockTest, FakeCounterMovesOnlyWithAdvances) {
  const int64_t origin = ClockMonotonicMs();
  ClockAdvanceMs(1'500);
  EXPECT_EQ(ClockMonotonicMs(), origin + 1'500);
  ClockAdvanceMs(-10'000);  // the counter never goes back
  EXPECT_EQ(ClockMonotonicMs(), origin + 1'500);
  // The 1,500 ms are split into one carried second and 500 ms left over.
  EXPECT_EQ(ClockNow().second, 57);
  EXPECT_EQ(ClockNow().millisecond, 500);

  ClockSetFake(ClockTime{2001, 9, 8, 7, 6, 5, 0});  // setting the date leaves the counter alone
  EXPECT_EQ(ClockMonotonicMs(), origin + 1'500);
  EXPECT_EQ(Stamp(), "09-08-2001 07:06:05");
  EXPECT_TRUE(ClockIsFake());
}

// Daylight-saving time steps the wall clock an hour either way; durations run on.
TEST_F(ClockTest, AWallClockStepMovesTheDateAndTimeButNotTheCounter) {
  struct Case {
    ClockTime start;
    int64_t stepSeconds;
    const char* expected;
  };
  const Case cases[] = {
      {{2026, 11, 1, 1, 59, 50, 0}, -3600, "11-01-2026 00:59:50"},
      {{2027, 3, 14, 1, 59, 50, 0}, 3600, "03-14-2027 02:59:50"},
      {{2000, 1, 1, 0, 30, 0, 0}, -3600, "12-31-1999 23:30:00"},  // back across a year's end
      {{2000, 2, 28, 23, 30, 0, 0}, 3600, "02-29-2000 00:30:00"},
      {{1993, 3, 1, 0, 0, 0, 0}, -1, "02-28-1993 23:59:59"},
  };
  for (const Case& c : cases) {
    ClockUseFake(c.start);
    // Read after the start is set, so that the comparison covers the step alone.
    const int64_t counter = ClockMonotonicMs();
    ClockStepWall(c.stepSeconds);
    EXPECT_EQ(Stamp(), c.expected) << c.expected;
    EXPECT_EQ(ClockMonotonicMs(), counter) << c.expected;
  }
  // After the step both clocks go on together.
  ClockUseFake(ClockTime{2026, 11, 1, 1, 59, 50, 0});
  const int64_t counter = ClockMonotonicMs();
  ClockStepWall(-3600);
  ClockAdvanceMs(10'000);
  // 01:59:50 less an hour is 00:59:50, and ten seconds more give 01:00:00; the counter gains only
  // the ten seconds.
  EXPECT_EQ(Stamp(), "11-01-2026 01:00:00");
  EXPECT_EQ(ClockMonotonicMs(), counter + 10'000);
}

TEST_F(ClockTest, RealClockGivesTheLocalDate) {
  ClockUseReal();
  EXPECT_FALSE(ClockIsFake());
  const int64_t before = ClockMonotonicMs();
  const std::string date = ClockDateText();
  const std::string time = ClockTimeText();
  EXPECT_GE(ClockMonotonicMs(), before);

  // The expected date is worked out after the clock was read, so the two could differ if midnight
  // fell between; the check is therefore skipped in the day's first minute.
  const time_t now = ::time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char expected[32];
  std::snprintf(expected, sizeof expected, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
  if (local.tm_hour != 0 || local.tm_min != 0) {  // not across midnight
    EXPECT_EQ(date, expected);
  }
  ASSERT_EQ(time.size(), 8u);
  EXPECT_EQ(time[2], ':');
  EXPECT_EQ(time[5], ':');
  ClockUseFake(ClockTime{});
}

}  // namespace
