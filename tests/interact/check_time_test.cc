#include "interact/check_time.h"

#include <string>

#include "interact_fixture.h"
#include "platform/clock.h"

namespace {

class CheckTimeTest : public InteractTest {
 protected:
  void SetUp() override {
    InteractTest::SetUp();
    Remote();
    door.drop.family = Family::ChainTxt;  // the farewell writes nothing back
  }
  // Runs CheckTime with the caller idle for that many seconds; returns the exit code or -1.
  int Idle(int32_t seconds) {
    door.input.lastActivityMs = WallSecondStartMs() - int64_t{seconds} * 1000;
    return ExitCodeOf([this] { CheckTime(door); });
  }
};

TEST_F(CheckTimeTest, InactivityLimitAndItsMessage) {
  struct Case {
    int16_t limit;
    int32_t idle;
    int exitCode;
    const char* message;
    int16_t limitAfter;  // what the field holds afterwards
  } cases[] = {
      {240, 240, -1, "", 240},
      {240, 241, 0, "Keyboard timeout after 4.0 minutes . . .", 240},
      {30, 241, -1, "", 300},  // below 60: five minutes
      {30, 301, 0, "Keyboard timeout after 5.0 minutes . . .", 300},
      {90, 91, 0, "Keyboard timeout after 1.50 minutes . . .", 90},
      // The edge of the replacement: 59 seconds is too short, 60 stands.
      {59, 61, -1, "", 300},
      {59, 301, 0, "Keyboard timeout after 5.0 minutes . . .", 300},
      {60, 60, -1, "", 60},
      {60, 61, 0, "Keyboard timeout after 1.0 minutes . . .", 60},
      {119, 120, 0, "Keyboard timeout after 1.98 minutes . . .", 119},
  };
  for (const Case& c : cases) {
    ScreenReset();
    SerialFakeTakeSent();
    door.session.config.inactivityTimeoutSeconds = c.limit;
    EXPECT_EQ(Idle(c.idle), c.exitCode) << c.limit << " " << c.idle;
    EXPECT_EQ(door.session.config.inactivityTimeoutSeconds, c.limitAfter) << c.limit;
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
  door.output.cursorRow = 5;
  EXPECT_EQ(Idle(241), 0);
  // 40 characters centred start at column 20, two lines below the output position.
  EXPECT_EQ(Columns(7, 20, 59), "Keyboard timeout after 4.0 minutes . . .");
  EXPECT_EQ(ScreenGetCell(7, 20).attr, 0x0C);
}

// The idle time runs on the monotonic clock: across midnight, and across a step of the wall
// clock either way (daylight-saving time), it is the seconds that passed.
TEST_F(CheckTimeTest, IdleTimeCountsAcrossMidnightAndWallClockSteps) {
  ClockSetFake(ClockTime{1993, 1, 31, 23, 59, 30, 0});
  MarkActivity(door);
  ClockAdvanceMs(240000);  // 00:03:30
  EXPECT_EQ(ExitCodeOf([this] { CheckTime(door); }), -1);
  ClockAdvanceMs(1000);  // 00:03:31
  EXPECT_EQ(ExitCodeOf([this] { CheckTime(door); }), 0);

  for (int64_t step : {-3600, 3600}) {
    Remote();
    MarkActivity(door);
    ClockStepWall(step);
    ClockAdvanceMs(10000);
    EXPECT_EQ(ExitCodeOf([this] { CheckTime(door); }), -1) << step;
  }
}

TEST_F(CheckTimeTest, ANeverSetLastActivityStartsNow) {
  door.input.lastActivityMs.reset();
  EXPECT_EQ(ExitCodeOf([this] { CheckTime(door); }), -1);
  EXPECT_EQ(door.input.lastActivityMs, WallSecondStartMs());
}

TEST_F(CheckTimeTest, TwoMinutesLeftIsTheFirstThatPasses) {
  door.session.time.timeRemaining = 2;
  EXPECT_EQ(Idle(0), -1);
  door.session.time.timeRemaining = 1;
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
      CarrierWatchArm(door);
      bool closedMeanwhile = false;
      After(1000, [&] { closedMeanwhile = !SerialIsOpen() && !CarrierWatchArmed(door); });
      const int64_t before = ClockMonotonicMs();
      EXPECT_EQ(Idle(c.idle), -1);
      WaitFakeReset();
      const bool refreshed = reopenable && c.refresh;
      EXPECT_EQ(closedMeanwhile, refreshed) << c.idle << " " << reopenable;
      EXPECT_EQ(ClockMonotonicMs() - before >= 1900, refreshed) << c.idle << " " << reopenable;
      EXPECT_TRUE(SerialIsOpen());
      EXPECT_TRUE(CarrierWatchArmed(door));
    }
  }
}

// The input's sleep ends no later than the next moment CheckTime can act on: the limit passed,
// or the start of a refresh window on a modem line (inside a window: at once).
TEST_F(CheckTimeTest, NextDeadlineIsTheLimitOrARefreshWindow) {
  struct Case {
    bool reopenable;
    int32_t idle;
    int64_t inMs;  // from now
    int16_t limit = 240;
  } cases[] = {
      {false, 0, 241000}, {false, 100, 141000}, {true, 0, 50000},       {true, 50, 0},         {true, 55, 0},
      {true, 56, 54000},  {true, 116, 125000},  {false, 0, 301000, 59}, {false, 0, 61000, 60},
  };
  for (const Case& c : cases) {
    SerialFakeSetReopenable(c.reopenable);
    door.session.config.inactivityTimeoutSeconds = c.limit;
    const int64_t now = ClockMonotonicMs();
    door.input.lastActivityMs = WallSecondStartMs() - int64_t{c.idle} * 1000;
    EXPECT_EQ(CheckTimeNextDeadline(door, now) - now, c.inMs) << c.reopenable << " " << c.idle;
  }
}

TEST_F(CheckTimeTest, ACarrierGoneAtTheReopeningEndsTheDoor) {
  After(1000, [] { SerialFakeHangUp(); });
  EXPECT_EQ(Idle(50), 0);
  EXPECT_FALSE(ScreenHas("Keyboard timeout"));
}

TEST_F(CheckTimeTest, ALocalDoorNeverTouchesThePort) {
  door.session.caller.localMode = true;
  door.session.caller.localMode = true;
  SerialClose();
  const int64_t before = ClockMonotonicMs();
  for (int32_t idle : {50, 110}) EXPECT_EQ(Idle(idle), -1);
  EXPECT_EQ(ClockMonotonicMs(), before);
  EXPECT_FALSE(SerialIsOpen());
  EXPECT_EQ(CheckTimeNextDeadline(door, before) - before, 241000 - 110000);
}

}  // namespace
