#include "output/screen_control.h"

#include <string>
#include <vector>

#include "output/display_text.h"
#include "output/output_fixture.h"
#include "output/status_rows.h"

namespace {

class ScreenControlTest : public OutputTest {};

struct ColourCase {
  int16_t foreground, background;
  std::string foregroundPart, backgroundPart;
};

TEST_F(ScreenControlTest, AnsiColorMapsEveryColourAndFallsBackToWhiteOnBlack) {
  const std::vector<ColourCase> cases = {
      {0, 0, "[0;30;", "40m"},   {1, 1, "[0;34;", "44m"},  {2, 2, "[0;32;", "42m"},  {3, 3, "[0;36;", "46m"},
      {4, 4, "[0;31;", "41m"},   {5, 5, "[0;35;", "45m"},  {6, 6, "[0;33;", "43m"},  {7, 7, "[0;37;", "47m"},
      {8, 0, "[1;30;", "40m"},   {9, 0, "[1;34;", "40m"},  {10, 0, "[1;32;", "40m"}, {11, 0, "[1;36;", "40m"},
      {12, 1, "[1;31;", "44m"},  {13, 0, "[1;35;", "40m"}, {14, 0, "[1;33;", "40m"}, {15, 9, "[1;37;", "40m"},
      {16, -1, "[1;37;", "40m"}, {-1, 8, "[1;37;", "40m"},
  };
  for (const ColourCase& c : cases) {
    const AnsiColorParts parts = AnsiColor(screens, c.foreground, c.background);
    EXPECT_EQ(parts.foreground, "\x1b" + c.foregroundPart) << c.foreground << " on " << c.background;
    EXPECT_EQ(parts.background, c.backgroundPart) << c.foreground << " on " << c.background;
    EXPECT_EQ(AnsiColorSequence(screens, c.foreground, c.background), parts.foreground + parts.background);
  }

  screens.session.caller.ansiOn = false;
  for (const ColourCase& c : cases)
    EXPECT_EQ(AnsiColorSequence(screens, c.foreground, c.background), "\x1b[1;37;40m")
        << c.foreground << " on " << c.background;
}

struct BackgroundCase {
  int16_t background, normalised;
  std::string part;
};

TEST_F(ScreenControlTest, ClearScreenNormalisesTheBackground) {
  const std::vector<BackgroundCase> cases = {
      {0, 0, "40m"},  {3, 3, "46m"},  {8, 0, "40m"},  {9, 1, "44m"},  {15, 7, "47m"}, {16, 0, "40m"},
      {23, 7, "47m"}, {24, 0, "40m"}, {31, 7, "47m"}, {32, 0, "40m"}, {40, 0, "40m"}, {-2, -2, "40m"},
  };
  for (const BackgroundCase& c : cases) {
    screens.output.cursorRow = 12;
    screens.output.cursorColumn = 34;
    EXPECT_EQ(ClearScreenBackground(c.background), c.normalised) << c.background;
    ClearScreen(screens, c.background);
    EXPECT_EQ(Sent(), "\x1b[1;37;" + c.part + "\x1b[2J") << c.background;
    EXPECT_EQ(screens.output.cursorRow, 1);
    EXPECT_EQ(screens.output.cursorColumn, 1);
  }
}

// The run has handed down the figures of a node 7 caller with 51 minutes left.
class ClearScreenTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    OutputSetStatusFigures(screens, Figures(51));
  }
  static StatusFigures Figures(int16_t timeRemaining) {
    StatusFigures figures;
    figures.nodeNumber = 7;
    figures.timeRemaining = timeRemaining;
    return figures;
  }
};

TEST_F(ClearScreenTest, SendsAFormFeedWithoutAnsiButClearsLocallyInColour) {
  screens.session.caller.ansiDetected = false;
  DisplayText(screens, "old text", {}, {.row = 5, .column = 1});
  Sent();
  ClearScreen(screens, 1);
  EXPECT_EQ(Sent(), "\f");
  EXPECT_EQ(ScreenRow(5), std::string(80, ' '));
  EXPECT_EQ(ScreenGetCell(5, 1).attr, 0x1F);
  EXPECT_EQ(ScreenGetCell(1, 1).attr, 0x1F);
  EXPECT_EQ(ScreenGetCell(25, 80).attr, 0x70);  // the status rows are drawn again after the clear
  EXPECT_EQ(ScreenRow(24).substr(0, 2), "7 ");
  EXPECT_EQ(ScreenRow(25).substr(70, 3), " 51");
}

// A clear draws the figures it was last handed, as often as it runs, and the status line takes
// the place of a help line on show.
TEST_F(ClearScreenTest, DrawsTheLastFiguresHandedInPlaceOfAHelpLine) {
  ClearScreen(screens, 0);
  OutputSetStatusFigures(screens, Figures(42));
  DrawHelpRows(screens, Figures(42));
  ASSERT_TRUE(screens.output.helpRowsShown);
  for (int clear = 0; clear < 2; ++clear) {
    ClearScreen(screens, 0);
    EXPECT_FALSE(screens.output.helpRowsShown);
    EXPECT_EQ(ScreenRow(25).substr(59, 9), "HOME=Help");
    EXPECT_EQ(ScreenRow(25).substr(70, 3), " 42");
  }
}

// No caller and the local display off: the page, which the monitors show and F9 brings back, is
// cleared and its status rows drawn all the same.
TEST_F(ClearScreenTest, WithNoCallerAndTheDisplayOffThePageIsStillCleared) {
  screens.session.caller.localMode = true;
  screens.session.sysop.screenOn = false;
  screens.output.cursorRow = 20;
  screens.output.cursorColumn = 20;
  ScreenPutCell(5, 5, 'K', 0x07);
  ClearScreen(screens, 0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(ScreenGetCell(5, 5).ch, ' ');
  EXPECT_EQ(ScreenGetCell(25, 80).attr, 0x70);
  EXPECT_EQ(screens.output.cursorRow, 1);
  EXPECT_EQ(screens.output.cursorColumn, 1);
}

// The door's last clear leaves the caller's terminal in bright white; the end of the door takes
// every attribute back, for a terminal that takes sequences at all.
TEST_F(ScreenControlTest, EndCallerColoursResetsTheAttributesOfAnAnsiCaller) {
  struct Case {
    bool ansiOn, ansiDetected, callerOnLine;
    std::string sent;
  } cases[] = {
      {true, true, true, "\x1b[0m"},
      {false, true, true, "\x1b[0m"},  // without colours the clear still set bright white
      {true, false, true, ""},         // no cursor positioning: the clear was a form feed
      {true, true, false, ""},
  };
  for (const Case& c : cases) {
    screens.session.caller.ansiOn = c.ansiOn;
    screens.session.caller.ansiDetected = c.ansiDetected;
    screens.session.caller.localMode = !c.callerOnLine;
    EndCallerColours(screens);
    EXPECT_EQ(Sent(), c.sent) << c.ansiOn << c.ansiDetected << c.callerOnLine;
  }
}

// The start of a run: no figures handed yet.
TEST_F(ScreenControlTest, WithoutFiguresAClearDrawsNoStatusRows) {
  ClearScreen(screens, 0);
  EXPECT_EQ(Sent(), "\x1b[1;37;40m\x1b[2J");
  EXPECT_EQ(ScreenRow(24), std::string(80, ' '));
  EXPECT_EQ(ScreenGetCell(25, 80).attr, 0x0F);  // as the clear left it: no bar drawn
}

class ClrEolTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    screens.session.caller.localMode = true;
    for (int16_t row = 20; row <= 23; ++row)
      DisplayText(screens, std::string(80, static_cast<char>('a' + row - 20)), {}, {.row = row, .column = 1});
    screens.session.caller.localMode = false;
    screens.output.cursorRow = 10;
    screens.output.cursorColumn = 5;
  }
};

TEST_F(ClrEolTest, WithACallerMovesBothCursorsThereAndClearsBothScreens) {
  ClrEol(screens, 23, 41, 4);
  const std::string there = "\x1b[23;41f\x1b[0;30;40m" + kReset;
  EXPECT_EQ(Sent(), there + "\x1b[1;37;41m\x1b[0K" + there);
  EXPECT_EQ(screens.output.cursorRow, 23);
  EXPECT_EQ(screens.output.cursorColumn, 41);
  EXPECT_EQ(ScreenRow(23), std::string(40, 'd') + std::string(40, ' '));
  EXPECT_EQ(ScreenGetCell(23, 41).attr, 0x4F);
  EXPECT_EQ(ScreenRow(22), std::string(80, 'c'));  // the text area did not scroll
  EXPECT_EQ(ScreenCursorRow(), 23);
  EXPECT_EQ(ScreenCursorColumn(), 41);
}

TEST_F(ClrEolTest, LocallyKeepsTheOutputPosition) {
  screens.session.caller.localMode = true;
  ClrEol(screens, 23, 1, 0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(ScreenRow(23), std::string(80, ' '));
  EXPECT_EQ(ScreenRow(20), std::string(80, 'a'));
  EXPECT_EQ(screens.output.cursorRow, 10);
  EXPECT_EQ(screens.output.cursorColumn, 5);
  EXPECT_EQ(ScreenCursorRow(), 10);
  EXPECT_EQ(ScreenCursorColumn(), 5);
}

TEST_F(ClrEolTest, OutsideTheTextAreaChangesNothing) {
  const uint64_t before = ScreenGeneration();
  for (auto [row, column] : std::vector<std::pair<int16_t, int16_t>>{{24, 1}, {0, 1}, {5, 0}, {5, 81}, {-1, -1}}) {
    ClrEol(screens, row, column, 0);
    EXPECT_EQ(Sent(), "") << row << "," << column;
  }
  EXPECT_EQ(ScreenGeneration(), before);
  EXPECT_EQ(screens.output.cursorRow, 10);
  EXPECT_EQ(screens.output.cursorColumn, 5);
}

}  // namespace
