#include "output/screen_control.h"

#include <string>
#include <vector>

#include "output/ClrEol.h"
#include "output/display_text.h"
#include "output/output_fixture.h"

namespace {

class ScreenControlTest : public OutputTest {};

struct ColourCase {
  int16_t foreground, background;
  std::string foregroundPart, backgroundPart;
};

TEST_F(ScreenControlTest, AnsiColorMapsEveryColourAndFallsBackToWhiteOnBlack) {
  const std::vector<ColourCase> cases = {
      {0, 0, "[0;30;", "40m"},  {1, 1, "[0;34;", "44m"},  {2, 2, "[0;32;", "42m"},  {3, 3, "[0;36;", "46m"},
      {4, 4, "[0;31;", "41m"},  {5, 5, "[0;35;", "45m"},  {6, 6, "[0;33;", "43m"},  {7, 7, "[0;37;", "47m"},
      {8, 0, "[1;30;", "40m"},  {9, 0, "[1;34;", "40m"},  {10, 0, "[1;32;", "40m"}, {11, 0, "[1;36;", "40m"},
      {12, 1, "[1;31;", "44m"}, {13, 0, "[1;35;", "40m"}, {14, 0, "[1;33;", "40m"}, {15, 9, "[1;37;", "40m"},
      {16, -1, "[1;37;", "40m"}, {-1, 8, "[1;37;", "40m"},
  };
  for (const ColourCase& c : cases) {
    std::string foregroundPart = "old", backgroundPart = "old";
    AnsiColor(c.foreground, c.background, foregroundPart, backgroundPart);
    EXPECT_EQ(foregroundPart, "\x1b" + c.foregroundPart) << c.foreground << " on " << c.background;
    EXPECT_EQ(backgroundPart, c.backgroundPart) << c.foreground << " on " << c.background;
    EXPECT_EQ(AnsiColorSequence(c.foreground, c.background), foregroundPart + backgroundPart);
  }

  session.ansiOn = 0;
  for (const ColourCase& c : cases)
    EXPECT_EQ(AnsiColorSequence(c.foreground, c.background), "\x1b[1;37;40m") << c.foreground << " on " << c.background;
}

struct BackgroundCase {
  int16_t background, normalised;
  std::string part;
};

TEST_F(ScreenControlTest, ClearScreenNormalisesTheBackgroundInPlace) {
  const std::vector<BackgroundCase> cases = {
      {0, 0, "40m"},  {3, 3, "46m"},  {8, 0, "40m"},  {9, 1, "44m"},  {15, 7, "47m"}, {16, 0, "40m"},
      {23, 7, "47m"}, {24, 0, "40m"}, {31, 7, "47m"}, {32, 0, "40m"}, {40, 0, "40m"}, {-2, -2, "40m"},
  };
  for (const BackgroundCase& c : cases) {
    int16_t background = c.background;
    session.cursorRow = 12;
    session.cursorColumn = 34;
    ClearScreen(background);
    EXPECT_EQ(background, c.normalised) << c.background;
    EXPECT_EQ(Sent(), "\x1b[1;37;" + c.part + "\x1b[2J") << c.background;
    EXPECT_EQ(session.cursorRow, 1);
    EXPECT_EQ(session.cursorColumn, 1);
  }
  ClearScreen(9);  // a constant is accepted too
  EXPECT_EQ(Sent(), "\x1b[1;37;44m\x1b[2J");
}

TEST_F(ScreenControlTest, ClearScreenSendsAFormFeedWithoutAnsiButClearsLocallyInColour) {
  session.ansiDetected = 0;
  DisplayText(std::string_view("old text"), 7, 0, 0, 0, 5, 1, 0, 0, 0);
  Sent();
  int16_t background = 1;
  ClearScreen(background);
  EXPECT_EQ(Sent(), "\f");
  EXPECT_EQ(ScreenRow(5), std::string(80, ' '));
  EXPECT_EQ(ScreenGetCell(5, 1).attr, 0x1F);
  EXPECT_EQ(ScreenGetCell(1, 1).attr, 0x1F);
  EXPECT_EQ(ScreenGetCell(25, 80).attr, 0x70);  // the status rows are drawn again after the clear
}

TEST_F(ScreenControlTest, ClearScreenWithNeitherScreenStillHomesAndRecomputesTime) {
  session.localMode = 1;
  session.screenOn = 0;
  session.minutesLeft = 50;
  session.doorStartMinute = 12 * 60 + 34;  // the fake clock's minute
  session.callStartMinute = 12 * 60 + 30;
  session.timeRemaining = -7;
  session.cursorRow = 20;
  session.cursorColumn = 20;
  ScreenPutCell(5, 5, 'K', 0x07);
  ClearScreen(0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(ScreenGetCell(5, 5).ch, 'K');
  EXPECT_EQ(session.cursorRow, 1);
  EXPECT_EQ(session.cursorColumn, 1);
  EXPECT_EQ(session.timeRemaining, 50);
  EXPECT_EQ(session.minutesUsed, 4);
}

class ClrEolTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    session.localMode = 1;
    for (int row = 20; row <= 23; ++row) DisplayText(std::string(80, static_cast<char>('a' + row - 20)), 7, 0, 0, 0, row, 1, 0, 0, 0);
    session.localMode = 0;
    session.cursorRow = 10;
    session.cursorColumn = 5;
  }
};

TEST_F(ClrEolTest, WithACallerMovesBothCursorsThereAndClearsBothScreens) {
  ClrEol(23, 41, 4);
  const std::string there = "\x1b[23;41f\x1b[0;30;40m" + kReset;
  EXPECT_EQ(Sent(), there + "\x1b[1;37;41m\x1b[0K" + there);
  EXPECT_EQ(session.cursorRow, 23);
  EXPECT_EQ(session.cursorColumn, 41);
  EXPECT_EQ(ScreenRow(23), std::string(40, 'd') + std::string(40, ' '));
  EXPECT_EQ(ScreenGetCell(23, 41).attr, 0x4F);
  EXPECT_EQ(ScreenRow(22), std::string(80, 'c'));  // the text area did not scroll
  EXPECT_EQ(ScreenCursorRow(), 23);
  EXPECT_EQ(ScreenCursorColumn(), 41);
}

TEST_F(ClrEolTest, LocallyKeepsTheOutputPosition) {
  session.localMode = 1;
  ClrEol(23, 1, 0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(ScreenRow(23), std::string(80, ' '));
  EXPECT_EQ(ScreenRow(20), std::string(80, 'a'));
  EXPECT_EQ(session.cursorRow, 10);
  EXPECT_EQ(session.cursorColumn, 5);
  EXPECT_EQ(ScreenCursorRow(), 10);
  EXPECT_EQ(ScreenCursorColumn(), 5);
}

TEST_F(ClrEolTest, OutsideTheTextAreaChangesNothing) {
  const uint64_t before = ScreenGeneration();
  for (auto [row, column] : std::vector<std::pair<int16_t, int16_t>>{{24, 1}, {0, 1}, {5, 0}, {5, 81}, {-1, -1}}) {
    ClrEol(row, column, 0);
    EXPECT_EQ(Sent(), "") << row << "," << column;
  }
  EXPECT_EQ(ScreenGeneration(), before);
  EXPECT_EQ(session.cursorRow, 10);
  EXPECT_EQ(session.cursorColumn, 5);
}

}  // namespace
