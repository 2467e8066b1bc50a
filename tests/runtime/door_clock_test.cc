#include "runtime/door_clock.h"

#include <csignal>

#include "runtime/error_trap.h"
#include "runtime/runtime_fixture.h"

namespace {

class DoorClockTest : public RuntimeTest {};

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

// Whole seconds on the monotonic clock, whatever the millisecond it starts at, asleep in one
// wait instead of a loop of short ones.
TEST_F(DoorClockTest, WaitSecondsWaitsWholeSecondsAsleep) {
  for (int64_t phase : {0, 1, 27, 54, 999}) {
    SCOPED_TRACE(phase);
    ClockAdvanceMs(phase);
    WaitFakeReset();
    const int64_t start = ClockMonotonicMs();
    WaitSeconds(door, 3);
    EXPECT_EQ(ClockMonotonicMs() - start, 3000);
    EXPECT_EQ(WaitWakeCount(), 1);
  }
  WaitFakeReset();
  const int64_t start = ClockMonotonicMs();
  WaitSeconds(door, 0);
  WaitSeconds(door, -2);
  EXPECT_EQ(ClockMonotonicMs(), start);
  EXPECT_EQ(WaitWakeCount(), 0);
}

TEST_F(DoorClockTest, ATerminationDuringAWaitEndsTheDoorAtOnce) {
  door.drop.family = Family::ChainTxt;  // writes nothing back: the shutdown ends at once
  for (int signo : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signo);
    SignalsReset();
    door.watch = CarrierWatch{};
    const int64_t start = ClockMonotonicMs();
    WaitFakeSchedule(start + 1500, [signo] { SignalFakeRaise(signo); });
    EXPECT_NE(ExitCodeOf([this] { WaitSeconds(door, 10); }), -1);
    EXPECT_LT(ClockMonotonicMs() - start, 2500);
    EXPECT_EQ(ClockMonotonicMs() - start, 1500);
  }
}

// The trap's pause: ended by a local key, which it takes, and otherwise whole seconds.
TEST_F(DoorClockTest, TrapWaitEndsAtTheKeyAndTakesIt) {
  const int64_t start = ClockMonotonicMs();
  WaitFakeSchedule(start + 700, [] { KeyboardFakeType("q"); });
  TrapWait(2);
  EXPECT_EQ(ClockMonotonicMs() - start, 700);
  EXPECT_FALSE(KeyboardFakeHasInput());

  const int64_t again = ClockMonotonicMs();
  TrapWait(1);  // no key: the whole second
  EXPECT_EQ(ClockMonotonicMs() - again, 1000);
}

}  // namespace
