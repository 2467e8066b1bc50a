#include "interact/status_line.h"

#include <string>

#include "interact_fixture.h"
#include "output/screen_control.h"
#include "platform/clock.h"

namespace {

// An 80-column row built from texts at their columns.
std::string Row(std::initializer_list<std::pair<int, std::string>> parts) {
  std::string row(80, ' ');
  for (const auto& [column, text] : parts) row.replace(column - 1, text.size(), text);
  return row;
}

class StatusLineTest : public InteractTest {
 protected:
  void Caller() {
    CallerFacts& caller = door.session.caller;
    caller.localMode = false;
    door.session.caller.localMode = false;
    caller.nodeNumber = 7;
    caller.baudText = "38400";
    caller.errorCorrecting = true;
    caller.userName = "John Doe";
    door.drop.family = Family::DoorSys;
    caller.callStartText = "12:00";
    caller.callStartMinute = 720;
    door.session.time.doorStartMinute = 754;
    caller.minutesLeft = 60;
    caller.lastCallDate = "01-15-93";
    caller.securityLevel = 100;
    caller.timesOn = 5;
    caller.uploads = 3;
    caller.downloads = 4;
    door.output.cursorRow = 10;
    door.output.cursorColumn = 5;
  }
  // The door started at that minute of the day (and second 10), and the clock then ran on for
  // minutesInDoor minutes.
  void DoorRan(int startMinute, int minutesInDoor) {
    ClockSetFake(ClockTime{1993, 2, 1, startMinute / 60, startMinute % 60, 10, 0});
    door.session.time.doorStart = MinuteMarkNow();
    door.session.time.doorStartMinute = static_cast<int16_t>(startMinute);
    ClockAdvanceMs(int64_t{minutesInDoor} * 60000);
  }
};

TEST_F(StatusLineTest, DrawsTheCallersFactsAtTheirColumns) {
  Caller();  // the clock reads 12:34:56
  StatusLine(door);
  EXPECT_EQ(door.session.time.minutesUsed, 34);
  EXPECT_EQ(door.session.time.timeRemaining, 60);
  EXPECT_EQ(ScreenRow(24), Row({{1, "7 (38400E) John Doe"}, {33, "Quotar! v3.20"}, {71, " 34"}, {75, "12:00"}}));
  EXPECT_EQ(ScreenRow(25), Row({{1, "G"},
                                {3, "(01-15-93)  "},
                                {15, "Sec(0)=100"},
                                {27, "Times On= 5   Up:Dn=3:4"},
                                {60, "HOME=Help"},
                                {71, " 60"},
                                {75, "12:34"}}));
  EXPECT_EQ(ScreenGetCell(24, 1).attr, 0x4E);
  EXPECT_EQ(ScreenGetCell(24, 2).attr, 0x4E);
  EXPECT_EQ(ScreenGetCell(24, 3).attr, 0x70);
  EXPECT_EQ(ScreenGetCell(25, 80).attr, 0x70);
  // Back in the text area, at the output position.
  EXPECT_EQ(ScreenTextAreaBottom(), 23);
  EXPECT_EQ(ScreenCursorRow(), 10);
  EXPECT_EQ(ScreenCursorColumn(), 5);
  EXPECT_TRUE(ScreenCursorVisible());
  EXPECT_EQ(ScreenCurrentAttr(), 0x0F);
}

TEST_F(StatusLineTest, NodeFieldNameAfterALongUserAndThePcboardFlag) {
  Caller();
  door.session.caller.nodeNumber = 12;
  door.session.caller.localMode = true;  // no "E" for a local connection
  door.session.caller.userName = std::string(40, 'N');
  door.drop.family = Family::PcboardSys;
  door.session.sysop.exitFlag = SysopExitFlag::Exit;
  door.session.caller.ansiDetected = false;
  StatusLine(door);
  // "12(38400) " and 40 letters end at column 50; the name starts two after the next column.
  EXPECT_EQ(Columns(24, 1, 10), "12(38400) ");
  EXPECT_EQ(Columns(24, 53, 65), "Quotar! v3.20");
  EXPECT_EQ(Columns(24, 74, 74), "X");
  EXPECT_EQ(ScreenGetCell(24, 74).attr, 0xF0);
  EXPECT_EQ(ScreenGetCell(24, 75).attr, 0x70);
  EXPECT_EQ(Columns(25, 1, 1), "A");
}

TEST_F(StatusLineTest, TimeFigures) {
  struct Case {
    int16_t doorStart, minutesInDoor;
    int16_t callStart, minutesLeft, timeAdjust;
    int16_t used, remaining;
  } cases[] = {
      {1435, 10, 1430, 60, 0, 15, 50},  // call and door began before midnight, now 00:05
      {754, 3, 700, 20, -5, 57, 22},    // the sysop gave five minutes
      {754, 3, 700, 20, 30, 57, 0},     // never below 0
      {754, 0, 700, 1, 0, 54, 1},
      {10, 0, 1430, 60, 0, 20, 60},  // the call began before midnight, the door after it
  };
  for (const Case& c : cases) {
    DoorRan(c.doorStart, c.minutesInDoor);
    door.session.caller.callStartMinute = c.callStart;
    door.session.caller.minutesLeft = c.minutesLeft;
    door.session.time.timeAdjust = c.timeAdjust;
    StatusLine(door);
    EXPECT_EQ(door.session.time.minutesUsed, c.used) << c.doorStart << "+" << c.minutesInDoor;
    EXPECT_EQ(door.session.time.timeRemaining, c.remaining) << c.doorStart << "+" << c.minutesInDoor;
  }
}

// Minutes in the door are clock minutes begun since the start, on the monotonic clock: a door
// started at 12:34:59 has been in for a minute at 12:35:00, and a step of the wall clock
// changes nothing.
TEST_F(StatusLineTest, MinutesInTheDoorCountClockMinutesAndIgnoreWallSteps) {
  door.session.caller.minutesLeft = 60;
  ClockSetFake(ClockTime{1993, 2, 1, 12, 34, 59, 0});
  door.session.time.doorStart = MinuteMarkNow();
  door.session.time.doorStartMinute = 754;
  StatusLine(door);
  EXPECT_EQ(door.session.time.timeRemaining, 60);
  ClockAdvanceMs(1000);
  StatusLine(door);
  EXPECT_EQ(door.session.time.timeRemaining, 59);
  for (int64_t step : {3600, -7200}) {
    ClockStepWall(step);
    StatusLine(door);
    EXPECT_EQ(door.session.time.timeRemaining, 59) << step;
  }
  EXPECT_EQ(Columns(25, 75, 79), "11:35");  // the clock shown is the wall clock
}

TEST_F(StatusLineTest, NumberFields) {
  struct Case {
    int16_t minutesLeft;
    int16_t timesOn;
    const char* left;   // columns 70..73 of row 25
    const char* times;  // from column 36, after "Times On="
  } cases[] = {
      {999, 5, " 999", " 5   Up"},    {1000, 12, "1000", "12  Up:"},
      {9999, 123, "9999", "123  Up"}, {12000, 1234, "9999", "1,234  "},  // more than four columns hold: pinned at 9999
      {30, 12345, "  30", "12,345 "},
  };
  for (const Case& c : cases) {
    door.session.caller.minutesLeft = c.minutesLeft;
    door.session.caller.timesOn = c.timesOn;
    StatusLine(door);
    EXPECT_EQ(Columns(25, 70, 73), c.left) << c.minutesLeft;
    EXPECT_EQ(Columns(25, 36, 42), c.times) << c.timesOn;
  }
  DoorRan(754, 260);  // 16:54, 1000 minutes after 00:14
  door.session.caller.callStartMinute = 14;
  StatusLine(door);
  EXPECT_EQ(Columns(24, 70, 73), "1000");
  door.session.caller.callStartMinute = 15;
  StatusLine(door);
  EXPECT_EQ(Columns(24, 70, 73), " 999");
}

TEST_F(StatusLineTest, HelpLineForBothFamiliesAndBack) {
  Caller();
  StatusHelp(door);
  EXPECT_TRUE(door.output.helpRowsShown);
  EXPECT_EQ(ScreenRow(24),
            Row({{1, "7  \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract Level "}}));
  EXPECT_EQ(ScreenRow(25),
            Row({{1, "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat"}}));
  EXPECT_EQ(ScreenGetCell(24, 80).attr, 0x70);
  EXPECT_EQ(ScreenTextAreaBottom(), 23);

  StatusHelp(door);  // Home again: the status line
  EXPECT_FALSE(door.output.helpRowsShown);
  EXPECT_EQ(Columns(25, 60, 68), "HOME=Help");

  door.drop.family = Family::UsersSys;
  door.session.sysop.printerOn = true;
  door.session.sysop.callerAlarm = true;
  StatusHelp(door);
  EXPECT_EQ(ScreenRow(24),
            Row({{1, "7 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level-"}}));
  EXPECT_EQ(Columns(25, 12, 12), "Y");
  EXPECT_EQ(Columns(25, 24, 24), "N");
  EXPECT_EQ(Columns(25, 47, 47), "Y");
}

// The two rows are the sysop's part of the page, kept with the local display off as on: the
// monitors show them, and F9 shows them again as they stand. A clear draws the status line in
// place of a help line on show, from the figures the status line last handed down: the clear
// itself computes nothing.
TEST_F(StatusLineTest, TheRowsAreKeptWithTheDisplayOffAsOn) {
  Caller();
  for (bool screenOn : {false, true}) {
    SCOPED_TRACE(screenOn);
    ScreenReset();
    door.session.sysop.screenOn = screenOn;
    StatusLine(door);
    EXPECT_EQ(Columns(25, 60, 68), "HOME=Help");
    StatusHelp(door);
    ASSERT_TRUE(door.output.helpRowsShown);
    EXPECT_EQ(Columns(25, 3, 10), "F3=Print");
    const TimeBudget before = door.session.time;
    ClockAdvanceMs(120000);
    ClearScreen(door, 0);
    EXPECT_EQ(door.session.time.minutesUsed, before.minutesUsed);
    EXPECT_EQ(door.session.time.timeRemaining, before.timeRemaining);
    EXPECT_FALSE(door.output.helpRowsShown);
    EXPECT_EQ(Columns(25, 60, 68), "HOME=Help");
    EXPECT_EQ(Columns(25, 71, 73), " " + std::to_string(before.timeRemaining));
    StatusLine(door);  // the next step's figures
    EXPECT_EQ(Columns(25, 71, 73), " " + std::to_string(before.timeRemaining - 2));
  }
}

}  // namespace
