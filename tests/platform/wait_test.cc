#include "platform/wait.h"

#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "door_fixture.h"

class WaitTest : public DoorTest {};

TEST_F(WaitTest, FakeWaitRunsEventsInTimeOrderAndEndsAtItsDeadline) {
  const int64_t start = ClockMonotonicMs();
  std::vector<std::string> ran;
  WaitFakeSchedule(start + 300, [&] { ran.push_back("b@" + std::to_string(ClockMonotonicMs() - start)); });
  WaitFakeSchedule(start + 100, [&] { ran.push_back("a@" + std::to_string(ClockMonotonicMs() - start)); });
  WaitFakeSchedule(start + 300, [&] { ran.push_back("c"); });  // same moment: in scheduling order
  WaitFakeSchedule(start + 900, [&] { ran.push_back("late"); });

  EXPECT_EQ(PlatformWait(500, true, true), kWakeTimeout);
  EXPECT_EQ(ClockMonotonicMs() - start, 500);
  EXPECT_EQ(ran, (std::vector<std::string>{"a@100", "b@300", "c"}));

  PlatformSleepMs(400);  // the sleep runs the rest as well
  EXPECT_EQ(ClockMonotonicMs() - start, 900);
  EXPECT_EQ(ran.back(), "late");
  EXPECT_EQ(WaitWakeCount(), 2);
}

TEST_F(WaitTest, LineInputAndHangUpWakeALineWait) {
  SerialOpen(LineDescriptionOf(LineChoices{}, 1));
  const int64_t start = ClockMonotonicMs();
  WaitFakeSchedule(start + 250, [] { SerialFakeReceive("x"); });
  EXPECT_EQ(PlatformWait(1000, true, true), kWakeLine);
  EXPECT_EQ(ClockMonotonicMs() - start, 250);

  // Already waiting: back at once, the clock stays.
  EXPECT_EQ(PlatformWait(1000, true, false), kWakeLine);
  EXPECT_EQ(ClockMonotonicMs() - start, 250);
  // Not watched: the byte does not end the wait.
  EXPECT_EQ(PlatformWait(100, false, false), kWakeTimeout);
  EXPECT_EQ(SerialRead(), 'x');

  WaitFakeSchedule(start + 600, [] { SerialFakeHangUp(); });
  EXPECT_EQ(PlatformWait(-1, true, false), kWakeLine);
  EXPECT_EQ(ClockMonotonicMs() - start, 600);
}

TEST_F(WaitTest, ALocalKeyWakesAKeyboardWaitOnly) {
  const int64_t start = ClockMonotonicMs();
  WaitFakeSchedule(start + 400, [] { KeyboardFakeType("k"); });
  EXPECT_EQ(PlatformWait(300, true, true), kWakeTimeout);
  EXPECT_EQ(PlatformWait(1000, true, true), kWakeKeyboard);
  EXPECT_EQ(ClockMonotonicMs() - start, 400);
  EXPECT_EQ(PlatformWait(200, true, false), kWakeTimeout);  // not watched
  PlatformSleepMs(100);                                     // a sleep is not ended by a key
  EXPECT_EQ(ClockMonotonicMs() - start, 700);
  EXPECT_EQ(KeyboardRead(), (KeyEvent{Key::Char, 'k'}));
}

TEST_F(WaitTest, ASignalEndsAWaitAndASleepEarly) {
  const int64_t start = ClockMonotonicMs();
  WaitFakeSchedule(start + 700, [] { SignalFakeRaise(SIGTERM); });
  PlatformSleepMs(5000);
  EXPECT_EQ(ClockMonotonicMs() - start, 700);

  SignalsReset();
  WaitFakeSchedule(start + 900, [] { SignalFakeRaise(SIGHUP); });
  EXPECT_EQ(PlatformWait(5000, false, false), kWakeSignal);
  EXPECT_EQ(ClockMonotonicMs() - start, 900);
}

TEST_F(WaitTest, AnEndlessFakeWaitWithNothingScheduledFailsInsteadOfHanging) {
  EXPECT_THROW(PlatformWait(-1, true, true), std::logic_error);
}

// The real sleep lets the door's blocked signals in: a SIGHUP that is already pending ends a
// long sleep at once and is then collected.
TEST_F(WaitTest, RealSleepIsEndedByAPendingBlockedSignal) {
  ClockUseReal();
  SignalsUseReal();
  SignalsInstall();
  raise(SIGHUP);  // blocked: stays pending
  const int64_t start = ClockMonotonicMs();
  PlatformSleepMs(60000);
  EXPECT_LT(ClockMonotonicMs() - start, 5000);
  SignalsCollect();
  EXPECT_TRUE(SignalHangupPending());
  EXPECT_FALSE(SignalTerminatePending());

  raise(SIGTERM);
  SignalsCollect();  // taken from the kernel without any sleep
  EXPECT_TRUE(SignalTerminatePending());
  SignalsForChild();  // the test process gets its default signals back
}

TEST_F(WaitTest, RealWaitReportsAReadyLine) {
  ClockUseReal();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string setting = "fd:" + std::to_string(fds[0]);
  setenv("DOOR_COM2", setting.c_str(), 1);
  SerialUseReal();
  SerialOpen(LineDescriptionOf(LineChoices{}, 2));
  EXPECT_EQ(PlatformWait(0, true, false), kWakeTimeout);
  ASSERT_EQ(write(fds[1], "ab", 2), 2);
  EXPECT_EQ(PlatformWait(60000, true, false), kWakeLine);
  EXPECT_EQ(SerialRead(), 'a');
  // The second byte sits in the line's buffer, where a poll cannot see it.
  EXPECT_EQ(PlatformWait(60000, true, false), kWakeLine);
  EXPECT_EQ(SerialRead(), 'b');
  SerialClose();
  SerialUseFake();
  unsetenv("DOOR_COM2");
  close(fds[0]);
  close(fds[1]);
}
