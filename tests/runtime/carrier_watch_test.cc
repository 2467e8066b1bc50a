/*
 * Checks which events end the door when the caller's line or the board goes away, and what the
 * sysop's screen shows then. Each test stages an event on the fake line or as a raised signal,
 * then runs the poll or the loss itself inside ExitCodeOf, where -1 means the call returned and
 * the door goes on. A failed send counts only while the watch is armed, whereas a hang-up signal
 * ends the door armed or not.
 */
#include "runtime/carrier_watch.h"

#include <csignal>
#include <string>

#include "runtime/runtime_fixture.h"

namespace {

class CarrierWatchTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    door.session.caller.localMode = false;
    door.session.sysop.screenOn = true;
    door.session.config.bbsName = "THE CASTLE";
    door.drop.family = Family::ChainTxt;  // writes nothing back: the shutdown ends at once
    SerialOpen(LineDescriptionOf(door.lines, 1));
  }
  // Row 10 is where the notice is written, so a test that looks for it must start with that row
  // free of an earlier one.
  static bool NoticeShown() { return ScreenRow(10).find("Carrier lost ...") != std::string::npos; }
};

TEST_F(CarrierWatchTest, ActsOnlyOnWhatEndsTheDoor) {
  enum Raise { kNothing, kSendAfterHangUp, kHangupSignal, kTerminate, kInterrupt };
  struct Case {
    const char* what;
    Raise raise;
    bool arm;
    bool localMode;
    bool ends;
    bool notice;
  } cases[] = {
      {"quiet line", kNothing, true, false, false, false},
      {"send found the line gone", kSendAfterHangUp, true, false, true, true},
      {"send found it gone, watch not armed", kSendAfterHangUp, false, false, false, false},
      {"board hung up", kHangupSignal, true, false, true, true},
      {"board hung up before the watch was armed", kHangupSignal, false, false, true, true},
      {"hang-up signal in a local session", kHangupSignal, false, true, true, false},
      {"board asks the door to end", kTerminate, true, false, true, false},
      {"interrupt, local session", kInterrupt, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Screen, signals, watch and line are all renewed for each case, because a case that ends the
    // door leaves its notice on row 10 and a changed watch behind.
    ScreenReset();
    SignalsReset();
    door.watch = CarrierWatch{};
    SerialUseFake();
    SerialOpen(LineDescriptionOf(door.lines, 1));
    door.session.caller.localMode = c.localMode;
    c.arm ? CarrierWatchArm(door) : CarrierWatchDisarm(door);
    if (c.raise == kSendAfterHangUp) {
      // The hang-up has to come before the send, so that the send meets a line already gone.
      SerialFakeHangUp();
      SerialSend("x");
    }
    if (c.raise == kHangupSignal) SignalFakeRaise(SIGHUP);
    if (c.raise == kTerminate) SignalFakeRaise(SIGTERM);
    if (c.raise == kInterrupt) SignalFakeRaise(SIGINT);
    EXPECT_EQ(ExitCodeOf([this] { CarrierWatchPoll(door); }) != -1, c.ends);
    EXPECT_EQ(NoticeShown(), c.notice);
  }
}

TEST_F(CarrierWatchTest, TheNoticeSharesOneLineInTwoColours) {
  ExitCodeOf([this] { CarrierLost(door); });
  const std::string row = ScreenRow(10);
  // Offset 19 is column 20. The 16 characters of "Carrier lost ..." fill columns 20 to 35, the
  // blank is 36, and the 18 of "Loading THE CASTLE" end at 54.
  EXPECT_EQ(row.substr(19, 35), "Carrier lost ... Loading THE CASTLE");
  EXPECT_EQ(ScreenGetCell(10, 20).attr, 0x0C);  // light red on black
  EXPECT_EQ(ScreenGetCell(10, 35).attr, 0x0C);
  EXPECT_EQ(ScreenGetCell(10, 36).attr, 0x0B);  // light cyan on black from the blank before "Loading"
  EXPECT_EQ(ScreenGetCell(10, 54).attr, 0x0B);
  EXPECT_EQ(ScreenCursorRow(), 11);  // the line was ended
  EXPECT_EQ(ScreenCursorColumn(), 1);
}

// The local display switch is the output layer's live one (F9), not the drop file's.
TEST_F(CarrierWatchTest, WithTheLocalScreenOffTheDoorEndsWithoutTheNotice) {
  door.session.sysop.screenOn = true;
  door.session.sysop.screenOn = false;
  // Written to the notice's own row, so a notice or a cleared line would show as a change to this
  // text.
  ScreenWriteAt(10, 1, "what the sysop last saw", 0x07);
  EXPECT_NE(ExitCodeOf([this] { CarrierLost(door); }), -1);
  EXPECT_FALSE(NoticeShown());
  EXPECT_EQ(ScreenRow(10).substr(0, 23), "what the sysop last saw");
}

TEST_F(CarrierWatchTest, ARaisedSignalEndsTheDoorOnce) {
  CarrierWatchArm(door);
  SerialFakeHangUp();
  SerialSend("x");
  EXPECT_NE(ExitCodeOf([this] { CarrierWatchPoll(door); }), -1);
  // The loss consumed the signal and disarmed the watch: the next boundary has nothing to do.
  EXPECT_FALSE(SerialCarrierSignalRaised());
  EXPECT_FALSE(CarrierWatchArmed(door));
  EXPECT_EQ(ExitCodeOf([this] { CarrierWatchPoll(door); }), -1);
}

}  // namespace
