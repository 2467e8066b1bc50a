#include "runtime/door_clock.h"

#include <csignal>

#include "platform/failure.h"  // before the fixture: its ExitCodeOf names DoorExit
#include "door_fixture.h"

class DoorClockTest : public DoorTest {};

TEST_F(DoorClockTest, TimeOfDayFallsBackToZeroAtMidnight) {
  ClockSetFake(ClockTime{1993, 1, 31, 23, 59, 59, 500});
  EXPECT_EQ(SecondsOfDay(), 86399);
  EXPECT_EQ(MinuteOfDay(), 1439);
  EXPECT_EQ(TimeOfDayHHMM(), "23:59");
  ClockAdvanceMs(500);
  EXPECT_EQ(SecondsOfDay(), 0);
  EXPECT_EQ(MinuteOfDay(), 0);
  EXPECT_EQ(TimeOfDayHHMM(), "00:00");
  ClockSetFake(ClockTime{1993, 1, 31, 9, 5, 7, 0});
  EXPECT_EQ(SecondsOfDay(), 9 * 3600 + 5 * 60 + 7);
  EXPECT_EQ(TimeOfDayHHMM(), "09:05");
}

// A second is 18 changes of the 18.2 Hz counter: 54 ticks for three seconds, whatever the phase
// of the counter at the start, and the wait sleeps instead of spinning.
TEST_F(DoorClockTest, WaitSecondsWaitsEighteenTicksASecondAsleep) {
  const double tickMs = 1000.0 / 18.2065;
  for (int64_t phase : {0, 1, 27, 54}) {
    SCOPED_TRACE(phase);
    ClockAdvanceMs(phase);
    WaitFakeReset();
    const int64_t start = ClockMonotonicMs();
    WaitSeconds(3);
    const double elapsed = static_cast<double>(ClockMonotonicMs() - start);
    EXPECT_GT(elapsed, 53 * tickMs);
    EXPECT_LE(elapsed, 54 * tickMs + 1);
    EXPECT_LE(WaitWakeCount(), 4);
  }
  WaitFakeReset();
  const int64_t start = ClockMonotonicMs();
  WaitSeconds(0);
  WaitSeconds(-2);
  EXPECT_EQ(ClockMonotonicMs(), start);
  EXPECT_EQ(WaitWakeCount(), 0);
}

TEST_F(DoorClockTest, ATerminationDuringAWaitEndsTheDoorWithinASecond) {
  session.dropFileKind = kKindChainTxt;  // writes nothing back: the shutdown ends at once
  for (int signo : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo);
    SignalsReset();
    const int64_t start = ClockMonotonicMs();
    WaitFakeSchedule(start + 1500, [signo] { SignalFakeRaise(signo); });
    EXPECT_NE(ExitCodeOf([] { WaitSeconds(10); }), -1);
    EXPECT_LT(ClockMonotonicMs() - start, 2500);
  }
}

TEST_F(DoorClockTest, WaitSecondsOrKeyEndsAtTheKeyAndTakesIt) {
  const int64_t start = ClockMonotonicMs();
  WaitFakeSchedule(start + 700, [] { KeyboardFakePress("q"); });
  WaitSecondsOrKey(2);
  EXPECT_EQ(ClockMonotonicMs() - start, 700);
  EXPECT_FALSE(KeyboardFakeHasInput());

  const int64_t again = ClockMonotonicMs();
  WaitSecondsOrKey(1);  // no key: the whole second
  EXPECT_GT(ClockMonotonicMs() - again, 900);
}
