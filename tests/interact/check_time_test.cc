#include "interact/check_time.h"

#include <string>

#include "interact_fixture.h"
#include "platform/clock.h"
#include "runtime/door_clock.h"

namespace {

class CheckTimeTest : public InteractTest {
 protected:
  void SetUp() override {
    InteractTest::SetUp();
    Remote();
    session.dropFileKind = kKindChainTxt;  // the farewell writes nothing back
  }
  // Runs CheckTime with the caller idle for that many seconds; returns the exit code or -1.
  static int Idle(int32_t seconds) {
    session.lastActivitySecond = SecondsOfDay() - seconds;
    return ExitCodeOf([] { CheckTime(session.lastActivitySecond); });
  }
};

TEST_F(CheckTimeTest, InactivityLimitAndItsMessage) {
  struct Case {
    int16_t limit;
    int32_t idle;
    int exitCode;
    const char* message;
  } cases[] = {
      {240, 240, -1, ""},
      {240, 241, 0, "Keyboard timeout after 4.0 minutes . . ."},
      {30, 241, -1, ""},  // below 60: five minutes
      {30, 301, 0, "Keyboard timeout after 5.0 minutes . . ."},
      {90, 91, 0, "Keyboard timeout after 1.50 minutes . . ."},
  };
  for (const Case& c : cases) {
    ScreenReset();
    SerialFakeTakeSent();
    session.inactivityTimeoutSeconds = c.limit;
    EXPECT_EQ(Idle(c.idle), c.exitCode) << c.limit << " " << c.idle;
    EXPECT_EQ(session.inactivityTimeoutSeconds, c.limit < 60 ? 300 : c.limit);
    if (c.exitCode == 0) {
      std::string message = c.message;
      EXPECT_TRUE(ScreenHas(message)) << message;
      std::string sent = SerialFakeTakeSent();
      EXPECT_NE(sent.find(message + "\x1b[0m\x07"), std::string::npos) << "with a bell to the caller";
      Remote();
    }
  }
}

TEST_F(CheckTimeTest, TimeoutMessageIsCentredInLightRedAfterTwoLines) {
  session.cursorRow = 5;
  EXPECT_EQ(Idle(241), 0);
  // 40 characters centred start at column 20, two lines below the output position.
  EXPECT_EQ(Columns(7, 20, 59), "Keyboard timeout after 4.0 minutes . . .");
  EXPECT_EQ(ScreenGetCell(7, 20).attr, 0x0C);
}

TEST_F(CheckTimeTest, IdleTimeCountsAcrossMidnight) {
  session.lastActivitySecond = 23 * 3600 + 59 * 60 + 30;
  ClockSetFake(ClockTime{1993, 2, 1, 0, 3, 30, 0});
  EXPECT_EQ(ExitCodeOf([] { CheckTime(session.lastActivitySecond); }), -1);
  ClockSetFake(ClockTime{1993, 2, 1, 0, 3, 31, 0});
  EXPECT_EQ(ExitCodeOf([] { CheckTime(session.lastActivitySecond); }), 0);
}

TEST_F(CheckTimeTest, ANeverSetLastActivityStartsNow) {
  session.lastActivitySecond = 0;
  EXPECT_EQ(ExitCodeOf([] { CheckTime(session.lastActivitySecond); }), -1);
  EXPECT_EQ(session.lastActivitySecond, SecondsOfDay());
}

TEST_F(CheckTimeTest, TwoMinutesLeftIsTheFirstThatPasses) {
  session.timeRemaining = 2;
  EXPECT_EQ(Idle(0), -1);
  session.timeRemaining = 1;
  EXPECT_EQ(Idle(0), 0);
  EXPECT_TRUE(ScreenHas("Sorry, but your time has expired!"));
  EXPECT_NE(SerialFakeTakeSent().find("Sorry, but your time has expired!\x1b[0m\x07"), std::string::npos);
}

// The refresh windows of an idle caller: a modem line is closed for two seconds and reopened
// with the carrier watch off meanwhile; a line on standard input/output or an inherited
// descriptor would be hung up by a close, so it is left alone and the door does not stop.
TEST_F(CheckTimeTest, IdleWindowsRefreshOnlyAReopenableLine) {
  struct Case {
    int32_t idle;
    bool refresh;
  } cases[] = {{49, false}, {50, true}, {55, true}, {56, false}, {109, false}, {110, true}, {115, true}, {116, false}};
  for (bool reopenable : {true, false}) {
    SerialFakeSetReopenable(reopenable);
    for (const Case& c : cases) {
      CarrierWatchArm();
      bool closedMeanwhile = false;
      After(1000, [&] { closedMeanwhile = !SerialIsOpen() && !CarrierWatchArmed(); });
      const int64_t before = ClockMonotonicMs();
      EXPECT_EQ(Idle(c.idle), -1);
      WaitFakeReset();
      const bool refreshed = reopenable && c.refresh;
      EXPECT_EQ(closedMeanwhile, refreshed) << c.idle << " " << reopenable;
      EXPECT_EQ(ClockMonotonicMs() - before >= 1900, refreshed) << c.idle << " " << reopenable;
      EXPECT_TRUE(SerialIsOpen());
      EXPECT_TRUE(CarrierWatchArmed());
    }
  }
}

TEST_F(CheckTimeTest, ACarrierGoneAtTheReopeningEndsTheDoor) {
  After(1000, [] { SerialFakeHangUp(); });
  EXPECT_EQ(Idle(50), 0);
  EXPECT_FALSE(ScreenHas("Keyboard timeout"));
}

TEST_F(CheckTimeTest, ALocalDoorNeverTouchesThePort) {
  session.localMode = 1;
  SerialClose();
  const int64_t before = ClockMonotonicMs();
  for (int32_t idle : {50, 110}) EXPECT_EQ(Idle(idle), -1);
  EXPECT_EQ(ClockMonotonicMs(), before);
  EXPECT_FALSE(SerialIsOpen());
}

}  // namespace
