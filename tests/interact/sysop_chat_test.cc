#include "interact/sysop_chat.h"

#include <string>

#include "interact/get_input.h"
#include "interact/press_enter.h"
#include "interact_fixture.h"
#include "output/display_text.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "runtime/door_clock.h"

namespace {

class SysopChatTest : public InteractTest {
 protected:
  void SetUp() override {
    InteractTest::SetUp();
    Remote();
    DisplayText(std::string_view("Title line"), 14, 1, 0, 0, 2, 1, 0, 0, 0);
  }
};

// The continue prompt is where this door waits, so that is where the sysop opens the chat.
TEST_F(SysopChatTest, ChatFromTheContinuePrompt) {
  ClockSetFake(ClockTime{1993, 1, 31, 10, 0, 58, 0});
  session.minutesLeft = 60;
  session.doorStartMinute = 600;
  session.callStartMinute = 600;
  After(1000, [] { KeyboardFakePress(ExtendedKey(kScanF10)); });  // 10:00:59
  After(2000, [] { SerialFakeReceive("hi\x1b there\r"); });       // the caller's Esc is no key here
  After(2500, [] { Press("yo\r"); });
  After(3500, [] {
    EXPECT_EQ(session.chatActive, 1);
    EXPECT_EQ(Columns(1, 1, 26), "Sysop CHAT active at 10:00");
    EXPECT_EQ(Columns(3, 1, 9), "hi there ");
    EXPECT_EQ(Columns(4, 1, 3), "yo ");  // the first line kept its line end
    EXPECT_EQ(ScreenGetCell(4, 1).attr, 0x0A);
    std::string caller = WithoutAnsi(SerialFakeTakeSent());
    EXPECT_NE(caller.find("hi there"), std::string::npos);
    EXPECT_NE(caller.find("yo"), std::string::npos);
    Press("ab\x1b");  // the sysop's Esc ends the chat in the middle of a line
  });
  After(5000, [] {
    EXPECT_EQ(session.chatActive, 0);
    EXPECT_TRUE(ScreenHas("Sysop CHAT ended at 10:01"));
    EXPECT_EQ(session.timeAdjust, -1);  // 10:00:59 to 10:01:03 is one clock minute
    EXPECT_EQ(Columns(25, 71, 73), " 60");  // the chat's minute was given back
    SerialFakeReceive("\r");  // the chat's own continue prompt
  });
  After(6000, [] {
    // Both screens are back as they were, the prompt waiting again.
    EXPECT_EQ(Columns(2, 1, 10), "Title line");
    EXPECT_EQ(ScreenGetCell(2, 1).attr, 0x1E);
    EXPECT_EQ(Columns(23, 26, 52), " Press <ENTER> to Continue ");
    EXPECT_EQ(session.cursorRow, 23);
    EXPECT_EQ(session.cursorColumn, 53);
    std::string caller = WithoutAnsi(SerialFakeTakeSent());
    EXPECT_NE(caller.find("Title line"), std::string::npos);
    SerialFakeReceive("k");
  });
  PressEnter();
  EXPECT_EQ(session.inputResult, "k");
  EXPECT_EQ(Columns(2, 1, 10), "Title line");  // no stray line end scrolled the screen
}

TEST_F(SysopChatTest, InterruptedInputKeepsItsCharactersAndChatMinutesCrossMidnight) {
  ClockSetFake(ClockTime{1993, 1, 31, 23, 58, 0, 0});
  session.inactivityTimeoutSeconds = 30000;
  session.cursorRow = 10;
  session.cursorColumn = 1;
  Press("ab");
  After(1000, [] { KeyboardFakePress(ExtendedKey(kScanF10)); });
  After(300000, [] { KeyboardFakePress("\x1b"); });  // 00:03:00
  After(301000, [] { SerialFakeReceive("\r"); });
  After(302000, [] {
    EXPECT_EQ(session.cursorRow, 10);
    EXPECT_EQ(session.cursorColumn, 3);
    SerialFakeReceive("c\r");
  });
  GetInput(0, 10, 0, "", 0, 0, 1);
  EXPECT_EQ(session.inputResult, "abc");
  EXPECT_EQ(session.timeAdjust, -5);
}

TEST_F(SysopChatTest, WithTheDisplayOffTheChatIsShownAndTheScreenIsClearedAfter) {
  session.screenOn = 0;
  ScreenReset();
  KeyboardFakePress(ExtendedKey(kScanF10));
  After(1000, [] {
    EXPECT_EQ(session.screenOn, -1);
    EXPECT_TRUE(ScreenHas("Sysop CHAT active at"));
    KeyboardFakePress("\x1b");
  });
  After(2000, [] { SerialFakeReceive("\r"); });
  After(3000, [] { SerialFakeReceive("\r"); });
  GetInput(0, 10, 0, "", 0, 0, 1);
  EXPECT_EQ(session.screenOn, 0);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
}

int64_t shellTime = 0;
int shellTextAreaBottom = 0;

TEST_F(SysopChatTest, ShellLeavesTheCallerWaitingAndComesBack) {
  shellTextAreaBottom = 0;
  ProcessFakeShell([] {
    shellTextAreaBottom = ScreenTextAreaBottom();
    ClockAdvanceMs(10 * 60 * 1000);  // ten minutes in the shell
    shellTime = SecondsOfDay();
  });
  session.cursorRow = 10;
  session.cursorColumn = 1;
  Press("ab");
  KeyboardFakePress(ExtendedKey(kScanF5));
  After(11 * 60 * 1000, [] {
    EXPECT_EQ(session.lastActivitySecond, shellTime);  // the stay in the shell is no idle time
    EXPECT_TRUE(ScreenHas("I'm back. Thanks for waiting!"));
    std::string caller = WithoutAnsi(SerialFakeTakeSent());
    EXPECT_NE(caller.find("Sysop has exited to DOS ..."), std::string::npos);
    EXPECT_NE(caller.find("I'm back. Thanks for waiting!"), std::string::npos);
    SerialFakeReceive("\r");
  });
  After(11 * 60 * 1000 + 500, [] { SerialFakeReceive("c\r"); });
  GetInput(0, 10, 0, "", 0, 0, 1);
  EXPECT_EQ(shellTextAreaBottom, 25);
  EXPECT_EQ(session.inputResult, "abc");
  EXPECT_EQ(Columns(2, 1, 10), "Title line");
  EXPECT_EQ(Columns(10, 1, 3), "abc");
}

TEST_F(SysopChatTest, AShellThatCannotStartIsAKitFailure) {
  ProcessFakeShell([] { throw DoorFailure{kErrFileNotFound, 0, "no shell"}; });
  KeyboardFakePress(ExtendedKey(kScanF5));
  EXPECT_THROW(GetInput(1, 10, 0, "", 0, 0, 0), DoorFailure);
}

TEST_F(SysopChatTest, RepaintWritesTheSavedRowsAsColouredRuns) {
  ScreenBuffer buffer;
  buffer.fill(0x0720);
  buffer[0] = 0x0C00 | 'A';
  buffer[1] = 0x0C00 | 'B';
  buffer[2] = 0x1E00 | 'C';  // a colour change in the middle of a row
  buffer[4 * 80 + 9] = 0x8F00 | 'Z';  // blinking white
  for (int column = 0; column < 80; ++column) buffer[22 * 80 + column] = 0x0700 | 'x';
  for (int column = 0; column < 80; ++column) buffer[23 * 80 + column] = 0x07B1;  // a status row
  RepaintScreen(buffer);
  for (int row = 1; row <= 23; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const uint16_t cell = buffer[(row - 1) * 80 + column - 1];
      ASSERT_EQ(ScreenGetCell(row, column).ch, cell & 0xFF) << row << "," << column;
      ASSERT_EQ(ScreenGetCell(row, column).attr, cell >> 8) << row << "," << column;
    }
  }
  EXPECT_EQ(ScreenRow(24).find('\xB1'), std::string::npos);
  const std::string sent = SerialFakeTakeSent();
  EXPECT_NE(sent.find("\x1b[1;31;40mAB\x1b[0m"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[1;33;44mC\x1b[0m"), std::string::npos);  // written on its own
}

// The first comparison is against cell 1's colours without its blink, so a blinking first cell
// is written on its own and the run starts after it.
TEST_F(SysopChatTest, RepaintOfABlinkingFirstCell) {
  ScreenBuffer buffer;
  buffer.fill(0x0720);
  buffer[0] = 0x8F00 | 'Z';
  buffer[1] = 0x8F00 | 'Y';
  RepaintScreen(buffer);
  EXPECT_EQ(ScreenGetCell(1, 1).attr, 0x8F);
  EXPECT_EQ(ScreenGetCell(1, 2).attr, 0x8F);
  const std::string sent = SerialFakeTakeSent();
  EXPECT_NE(sent.find("\x1b[5;37;40mZ\x1b[0m"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[5;37;40mY\x1b[0m"), std::string::npos);
}

}  // namespace
