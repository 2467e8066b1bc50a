#include "interact/status_line.h"

#include <string>

#include "interact_fixture.h"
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
    session.localMode = 0;
    session.nodeNumber = 7;
    session.baudText = "38400";
    session.errorCorrecting = 1;
    session.userName = "John Doe";
    session.dropFileKind = kKindDoorSys;
    session.callStartText = "12:00";
    session.callStartMinute = 720;
    session.doorStartMinute = 754;
    session.minutesLeft = 60;
    session.lastCallDate = "01-15-93";
    session.securityLevel = 100;
    session.timesOn = 5;
    session.uploads = 3;
    session.downloads = 4;
    session.cursorRow = 10;
    session.cursorColumn = 5;
  }
};

TEST_F(StatusLineTest, DrawsTheCallersFactsAtTheirColumns) {
  Caller();  // the clock reads 12:34:56
  StatusLine();
  EXPECT_EQ(session.minutesUsed, 34);
  EXPECT_EQ(session.timeRemaining, 60);
  EXPECT_EQ(ScreenRow(24), Row({{1, "7 (38400E) John Doe"}, {33, "Quotar! v3.20"}, {71, " 34"}, {75, "12:00"}}));
  EXPECT_EQ(ScreenRow(25), Row({{1, "G"}, {3, "(01-15-93)  "}, {15, "Sec(0)=100"}, {27, "Times On= 5   Up:Dn=3:4"},
                                {60, "HOME=Help"}, {71, " 60"}, {75, "12:34"}}));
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
  session.nodeNumber = 12;
  session.localMode = 1;  // no "E" for a local connection
  session.userName = std::string(40, 'N');
  session.dropFileKind = kKindPcboardSys;
  session.sysopExitFlag = "X";
  session.ansiDetected = 0;
  StatusLine();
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
    int hour, minute;
    int16_t callStart, doorStart, minutesLeft, timeAdjust;
    int16_t used, remaining;
  } cases[] = {
      {0, 5, 1430, 1435, 60, 0, 15, 50},   // call and door began before midnight
      {12, 37, 700, 754, 20, -5, 57, 22},  // the sysop gave five minutes
      {12, 37, 700, 754, 20, 30, 57, 0},   // never below 0
      {12, 34, 700, 754, 1, 0, 54, 1},
  };
  for (const Case& c : cases) {
    ClockSetFake(ClockTime{1993, 2, 1, c.hour, c.minute, 10, 0});
    session.callStartMinute = c.callStart;
    session.doorStartMinute = c.doorStart;
    session.minutesLeft = c.minutesLeft;
    session.timeAdjust = c.timeAdjust;
    StatusLine();
    EXPECT_EQ(session.minutesUsed, c.used) << c.hour << ":" << c.minute;
    EXPECT_EQ(session.timeRemaining, c.remaining) << c.hour << ":" << c.minute;
  }
}

TEST_F(StatusLineTest, NumberFields) {
  struct Case {
    int16_t minutesLeft;
    int16_t timesOn;
    const char* left;     // columns 70..73 of row 25
    const char* times;    // from column 36, after "Times On="
  } cases[] = {
      {999, 5, " 999", " 5   Up"},
      {1000, 12, "1000", "12  Up:"},
      {9999, 123, "9999", "123  Up"},
      {12000, 1234, "9999", "1,234  "},  // more than four columns hold: pinned at 9999
      {30, 12345, "  30", "12,345 "},
  };
  for (const Case& c : cases) {
    session.minutesLeft = c.minutesLeft;
    session.timesOn = c.timesOn;
    StatusLine();
    EXPECT_EQ(Columns(25, 70, 73), c.left) << c.minutesLeft;
    EXPECT_EQ(Columns(25, 36, 42), c.times) << c.timesOn;
  }
  ClockSetFake(ClockTime{1993, 2, 1, 16, 54, 0, 0});  // 1000 minutes after 00:14
  session.callStartMinute = 14;
  StatusLine();
  EXPECT_EQ(Columns(24, 70, 73), "1000");
  ClockSetFake(ClockTime{1993, 2, 1, 16, 53, 0, 0});
  StatusLine();
  EXPECT_EQ(Columns(24, 70, 73), " 999");
}

TEST_F(StatusLineTest, WithTheScreenOffOnlyTheFiguresChange) {
  Caller();
  session.screenOn = 0;
  session.helpLineShown = 1;
  StatusLine();
  EXPECT_EQ(session.minutesUsed, 34);
  EXPECT_EQ(session.timeRemaining, 60);
  EXPECT_EQ(session.helpLineShown, 1);
  EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
  EXPECT_EQ(ScreenGetCell(24, 1).attr, 0x07);
}

TEST_F(StatusLineTest, HelpLineForBothFamiliesAndBack) {
  Caller();
  StatusHelp();
  EXPECT_EQ(session.helpLineShown, 1);
  EXPECT_EQ(ScreenRow(24), Row({{1, "7  \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract Level "}}));
  EXPECT_EQ(ScreenRow(25), Row({{1, "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat"}}));
  EXPECT_EQ(ScreenGetCell(24, 80).attr, 0x70);
  EXPECT_EQ(ScreenTextAreaBottom(), 23);

  StatusHelp();  // Home again: the status line
  EXPECT_EQ(session.helpLineShown, 0);
  EXPECT_EQ(Columns(25, 60, 68), "HOME=Help");

  session.dropFileKind = kKindUsersSys;
  session.printerOn = -1;
  session.callerAlarm = -1;
  StatusHelp();
  EXPECT_EQ(ScreenRow(24), Row({{1, "7 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level-"}}));
  EXPECT_EQ(Columns(25, 12, 12), "Y");
  EXPECT_EQ(Columns(25, 24, 24), "N");
  EXPECT_EQ(Columns(25, 47, 47), "Y");
}

TEST_F(StatusLineTest, HelpWithTheScreenOffOnlyFlipsTheFlag) {
  session.screenOn = 0;
  StatusHelp();
  EXPECT_EQ(session.helpLineShown, 1);
  EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
  StatusHelp();
  EXPECT_EQ(session.helpLineShown, 0);
  EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
}

}  // namespace
