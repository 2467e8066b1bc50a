#include "interact/press_enter.h"

#include <string>

#include "interact_fixture.h"
#include "output/display_text.h"

namespace {

using PressEnterTest = InteractTest;

const char kPrompt[] = " Press <ENTER> to Continue ";

TEST_F(PressEnterTest, LocalPromptOnRow23AndTheOutputGoesOnWhereItWas) {
  DisplayText(std::string_view("first line"), 7, 0, 0, 0, 1, 1, 0, 0, 0);
  session.cursorRow = 10;
  session.cursorColumn = 5;
  KeyboardFakePress(ExtendedKey(kScanUp));  // a hot key is acted on and the prompt goes on
  After(500, [] {
    EXPECT_EQ(Columns(23, 26, 52), kPrompt);
    EXPECT_EQ(ScreenGetCell(23, 27).attr, 0x0C);
    EXPECT_EQ(ScreenGetCell(23, 34).attr, 0x8F);  // ENTER blinks in white
    EXPECT_EQ(session.timeAdjust, -5);
    Press("x");
  });
  PressEnter();
  EXPECT_EQ(ScreenRow(23), std::string(80, ' '));
  EXPECT_EQ(Columns(1, 1, 10), "first line");
  EXPECT_EQ(session.cursorRow, 10);
  EXPECT_EQ(session.cursorColumn, 5);
  EXPECT_EQ(session.skipInputNewLine, 0);
}

TEST_F(PressEnterTest, WithACallerTheLineClearMovesTheOutputToRow23) {
  Remote();
  session.cursorRow = 10;
  session.cursorColumn = 5;
  SerialFakeReceive("\x1bq");  // the caller's Esc does not end it, the letter after it does
  PressEnter();
  EXPECT_EQ(session.inputResult, "q");
  EXPECT_EQ(session.cursorRow, 23);
  EXPECT_EQ(session.cursorColumn, 1);
  EXPECT_NE(WithoutAnsi(SerialFakeTakeSent()).find(kPrompt), std::string::npos);
}

TEST_F(PressEnterTest, AtRow23TheTextScrollsUpFirst) {
  DisplayText(std::string_view("last line"), 7, 0, 0, 0, 23, 1, 0, 0, 0);
  After(500, [] {
    EXPECT_EQ(Columns(22, 1, 9), "last line");
    EXPECT_EQ(Columns(23, 26, 52), kPrompt);
    Press("\r");
  });
  PressEnter();
  EXPECT_EQ(ScreenRow(23), std::string(80, ' '));
  EXPECT_EQ(session.cursorRow, 23);
  EXPECT_EQ(session.cursorColumn, 1);
}

}  // namespace
