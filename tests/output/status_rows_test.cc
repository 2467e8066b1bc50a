/*
 * Draws the status line or the help line from a StatusFigures onto rows 24 and 25, then reads
 * characters and colours back from the local page's cells. Expected rows come from Row, and narrow
 * slices are read by Columns, so a figure that shifts by one column fails a test. The tests share
 * one set of figures, filled in by the fixture, and change a few fields before drawing again.
 * Nothing clears the page between draws, so a later draw also has to cover what an earlier one
 * left.
 */
#include "output/status_rows.h"

#include <string>
#include <vector>

#include "output/output_fixture.h"

namespace {

// An 80-column row built from texts at their columns.
std::string Row(std::initializer_list<std::pair<int, std::string>> parts) {
  // Columns count from 1 and later parts overwrite earlier ones. A text running past column 80
  // would lengthen the string rather than be cut, so the comparison with ScreenRow would fail.
  std::string row(80, ' ');
  for (const auto& [column, text] : parts) row.replace(column - 1, text.size(), text);
  return row;
}

// Both ends are included: 70 to 73 gives four characters.
std::string Columns(int row, int first, int last) {
  std::string text;
  for (int column = first; column <= last; ++column) text += static_cast<char>(ScreenGetCell(row, column).ch);
  return text;
}

class StatusRowsTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    // A position away from the top left corner, so that a draw which fails to return the cursor is
    // noticed; ExpectBackAtTheOutputPosition repeats these two numbers.
    screens.output.cursorRow = 10;
    screens.output.cursorColumn = 5;
    figures_.nodeNumber = 7;
    figures_.baudText = "38400";
    figures_.errorCorrecting = true;
    figures_.userName = "John Doe";
    figures_.program = "Quotar! v3.20";
    figures_.minutesUsed = 34;
    figures_.callStartText = "12:00";
    figures_.lastCallDate = "01-15-93";
    figures_.securityLevel = 100;
    figures_.timesOn = 5;
    figures_.uploads = 3;
    figures_.downloads = 4;
    figures_.timeRemaining = 60;
    figures_.clockText = "12:34";
  }
  // Drawing happens below the text area, so afterwards the area must again end at row 23, or
  // scrolling output could carry the status rows along. Cursor and colour must be back too, since
  // the next text continues from them.
  void ExpectBackAtTheOutputPosition() {
    EXPECT_EQ(ScreenTextAreaTop(), 1);
    EXPECT_EQ(ScreenTextAreaBottom(), 23);
    EXPECT_EQ(ScreenCursorRow(), 10);
    EXPECT_EQ(ScreenCursorColumn(), 5);
    EXPECT_TRUE(ScreenCursorVisible());
    EXPECT_EQ(ScreenCurrentAttr(), 0x0F);
  }
  // googletest builds a new fixture for each test, so changes made here do not reach the next one.
  StatusFigures figures_;
};

TEST_F(StatusRowsTest, StatusLineDrawsEachFigureAtItsColumns) {
  DrawStatusRows(screens, figures_);
  EXPECT_EQ(ScreenRow(24), Row({{1, "7 (38400E) John Doe"}, {33, "Quotar! v3.20"}, {71, " 34"}, {75, "12:00"}}));
  EXPECT_EQ(ScreenRow(25), Row({{1, "G"},
                                {3, "(01-15-93)  "},
                                {15, "Sec(0)=100"},
                                {27, "Times On= 5   Up:Dn=3:4"},
                                {60, "HOME=Help"},
                                {71, " 60"},
                                {75, "12:34"}}));
  // The node number has two columns in yellow on red, even for a single digit; the black on grey
  // bar starts at column 3.
  EXPECT_EQ(ScreenGetCell(24, 1).attr, 0x4E);
  EXPECT_EQ(ScreenGetCell(24, 2).attr, 0x4E);
  EXPECT_EQ(ScreenGetCell(24, 3).attr, 0x70);
  EXPECT_EQ(ScreenGetCell(24, 74).attr, 0x70);  // no exit flag outside the PCBoard families
  EXPECT_EQ(ScreenGetCell(25, 80).attr, 0x70);
  ExpectBackAtTheOutputPosition();
  EXPECT_EQ(ScreenRow(10), std::string(80, ' '));  // the text area is untouched
}

TEST_F(StatusRowsTest, LongNamePushesTheProgramRightAndNoEOrGraphics) {
  figures_.nodeNumber = 12;
  figures_.errorCorrecting = false;
  figures_.userName = std::string(40, 'N');
  screens.session.caller.ansiDetected = false;
  DrawStatusRows(screens, figures_);
  // "12(38400) " and 40 letters end at column 50; the name starts two after the next column.
  EXPECT_EQ(Columns(24, 1, 10), "12(38400) ");
  EXPECT_EQ(Columns(24, 53, 65), "Quotar! v3.20");
  EXPECT_EQ(Columns(25, 1, 1), "A");

  figures_.userName = std::string(90, 'L');  // a name past the edge is cut there, under the figures
  DrawStatusRows(screens, figures_);
  EXPECT_EQ(Columns(24, 11, 69), std::string(59, 'L'));
  // The name still shows at columns 70, 74 and 80, the gaps around the three-column minutes and
  // the five-column time.
  EXPECT_EQ(Columns(24, 70, 80), "L 34L12:00L");
}

TEST_F(StatusRowsTest, ExitFlagOfThePcboardFamilies) {
  struct Case {
    SysopExitFlag flag;
    char shown;
    uint8_t attr;
  } cases[] = {
      {SysopExitFlag::Unset, ' ', 0x70},  // nothing drawn: the bar's own blank
      {SysopExitFlag::Blank, ' ', 0xF0},  // toggled off: a blank in the blinking flag colour
      {SysopExitFlag::Normal, 'N', 0xF0},
      {SysopExitFlag::Exit, 'X', 0xF0},
  };
  figures_.pcboardFamily = true;
  for (const Case& c : cases) {
    figures_.exitFlag = c.flag;
    DrawStatusRows(screens, figures_);
    // Unset and Blank both read back as a space, so the attribute has to tell them apart: 0xF0 is
    // the bar's 0x70 plus the blink bit 0x80.
    EXPECT_EQ(ScreenGetCell(24, 74).ch, c.shown) << static_cast<int>(c.flag);
    EXPECT_EQ(ScreenGetCell(24, 74).attr, c.attr) << static_cast<int>(c.flag);
    EXPECT_EQ(ScreenGetCell(24, 75).attr, 0x70);
    EXPECT_EQ(Columns(24, 75, 79), "12:00");
  }
}

TEST_F(StatusRowsTest, NumberFields) {
  struct Case {
    int16_t minutes;
    int16_t timesOn;
    const char* field;  // columns 70..73
    const char* times;  // from column 36, after "Times On="
  } cases[] = {
      {999, 5, " 999", " 5   Up"},    {1000, 12, "1000", "12  Up:"},
      {9999, 123, "9999", "123  Up"}, {12000, 1234, "9999", "1,234  "},  // more than four columns hold: pinned at 9999
      {30, 12345, "  30", "12,345 "}, {0, 0, "   0", " 0   Up"},
      {-5, 1000, "  -5", "1,000  "},  {-500, 10, " -99", "10  Up:"},  // pinned at the three-column field's floor
  };
  for (const Case& c : cases) {
    // One value goes into both figures because rows 24 and 25 format minutes alike. Up to 999 they
    // fill columns 71 to 73; 1000 needs column 70 as well.
    figures_.minutesUsed = c.minutes;
    figures_.timeRemaining = c.minutes;
    figures_.timesOn = c.timesOn;
    DrawStatusRows(screens, figures_);
    EXPECT_EQ(Columns(24, 70, 73), c.field) << c.minutes;
    EXPECT_EQ(Columns(25, 70, 73), c.field) << c.minutes;
    // The label after the count has no fixed column: "Up" starts at 41 after 5, at 40 after 12 and
    // at 41 again after 123.
    EXPECT_EQ(Columns(25, 36, 42), c.times) << c.timesOn;
  }
}

TEST_F(StatusRowsTest, HelpLineForBothFamiliesWithTheSwitches) {
  DrawHelpRows(screens, figures_);
  EXPECT_EQ(ScreenRow(24),
            Row({{1, "7  \x18 = Add Time     \x19 = Subtract Time     \x1a = Add Level     \x1b = Subtract Level "}}));
  EXPECT_EQ(ScreenRow(25),
            Row({{1, "  F3=Print[N]  F4=Page[N]  F5=Shell  F7=Alarm[N]  F8=Dump  F9=Display  F10=Chat"}}));
  EXPECT_EQ(ScreenGetCell(24, 1).attr, 0x4E);
  EXPECT_EQ(ScreenGetCell(24, 80).attr, 0x70);
  ExpectBackAtTheOutputPosition();

  figures_.pcboardFamily = true;
  figures_.printerOn = true;
  figures_.callerAlarm = true;
  DrawHelpRows(screens, figures_);
  EXPECT_EQ(ScreenRow(24),
            Row({{1, "7 ALT-N = NEXT   ALT-X = DOS    \x18 = Time+   \x19 = Time-   \x1a = Level+   \x1b = Level-"}}));
  // Columns 12, 24 and 47 are the letters inside the brackets of F3, F4 and F7. The page switch
  // was not set, so its N must stay while the other two turn to Y.
  EXPECT_EQ(Columns(25, 12, 12), "Y");
  EXPECT_EQ(Columns(25, 24, 24), "N");
  EXPECT_EQ(Columns(25, 47, 47), "Y");

  DrawStatusRows(screens, figures_);  // and back: the status line replaces every cell of the help line
  EXPECT_EQ(ScreenRow(24), Row({{1, "7 (38400E) John Doe"}, {33, "Quotar! v3.20"}, {71, " 34"}, {75, "12:00"}}));
  EXPECT_EQ(Columns(25, 60, 68), "HOME=Help");
}

// The rows are part of the page, which is kept with the local display off (the monitors show it).
TEST_F(StatusRowsTest, TheRowsAreDrawnWithTheDisplayOffToo) {
  // Must follow SetUp, which turns the screen on, and precede both draws.
  screens.session.sysop.screenOn = false;
  DrawHelpRows(screens, figures_);
  EXPECT_EQ(Columns(25, 3, 10), "F3=Print");
  DrawStatusRows(screens, figures_);
  EXPECT_EQ(ScreenRow(24), Row({{1, "7 (38400E) John Doe"}, {33, "Quotar! v3.20"}, {71, " 34"}, {75, "12:00"}}));
}

}  // namespace
