/*
 * Checks the prompt that waits for a key: where it is drawn, that its row is cleared afterwards
 * and where the output's cursor ends up. PressEnter returns only after a key, so keys are queued
 * before the call or scheduled with After, whose callback can look at the screen while the prompt
 * still stands.
 */
#include "interact/press_enter.h"

#include <string>

#include "interact_fixture.h"
#include "output/display_text.h"

namespace {

using PressEnterTest = InteractTest;

// 27 characters, which fill columns 26 to 52 of row 23.
const char kPrompt[] = " Press <ENTER> to Continue ";

TEST_F(PressEnterTest, LocalPromptOnRow23AndTheOutputGoesOnWhereItWas) {
  DisplayText(door, "first line", TextStyle{}, Placement{.row = 1, .column = 1});
  door.output.cursorRow = 10;
  door.output.cursorColumn = 5;
  Press(Key::Up);  // a hot key is acted on and the prompt goes on
  After(500, [this] {
    EXPECT_EQ(Columns(23, 26, 52), kPrompt);
    EXPECT_EQ(ScreenGetCell(23, 27).attr, 0x0C);
    // Column 34 is the ninth character of the prompt, the E behind the "<".
    EXPECT_EQ(ScreenGetCell(23, 34).attr, 0x8F);  // ENTER blinks in white
    EXPECT_EQ(door.session.time.timeAdjust, -5);
    Press("x");
  });
  PressEnter(door);
  EXPECT_EQ(ScreenRow(23), std::string(80, ' '));
  EXPECT_EQ(Columns(1, 1, 10), "first line");
  EXPECT_EQ(door.output.cursorRow, 10);
  EXPECT_EQ(door.output.cursorColumn, 5);
  EXPECT_FALSE(door.input.skipNewLine);
}

TEST_F(PressEnterTest, WithACallerTheLineClearMovesTheOutputToRow23) {
  Remote();
  door.output.cursorRow = 10;
  door.output.cursorColumn = 5;
  SerialFakeReceive("\x1bq");  // the caller's Esc does not end it, the letter after it does
  PressEnter(door);
  EXPECT_EQ(door.input.line, "q");
  EXPECT_EQ(door.output.cursorRow, 23);
  EXPECT_EQ(door.output.cursorColumn, 1);
  EXPECT_NE(WithoutAnsi(SerialFakeTakeSent()).find(kPrompt), std::string::npos);
}

TEST_F(PressEnterTest, AtRow23TheTextScrollsUpFirst) {
  // The output already stands on the prompt's row, so this line has to move up to row 22 or the
  // prompt would spoil it.
  DisplayText(door, "last line", TextStyle{}, Placement{.row = 23, .column = 1});
  After(500, [] {
    EXPECT_EQ(Columns(22, 1, 9), "last line");
    EXPECT_EQ(Columns(23, 26, 52), kPrompt);
    Press("\r");
  });
  PressEnter(door);
  EXPECT_EQ(ScreenRow(23), std::string(80, ' '));
  EXPECT_EQ(door.output.cursorRow, 23);
  EXPECT_EQ(door.output.cursorColumn, 1);
}

}  // namespace
