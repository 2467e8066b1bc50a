#include "interact/sysop_chat.h"

#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "interact/get_input.h"
#include "interact/press_enter.h"
#include "interact_fixture.h"
#include "output/display_text.h"
#include "output/local_screen.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/monitor_protocol.h"
#include "platform/monitor_server.h"

namespace {

const InputRequest kEchoedLine{.maxLength = 0, .foreground = 10, .background = 0, .echo = true};

class SysopChatTest : public InteractTest {
 protected:
  void SetUp() override {
    InteractTest::SetUp();
    Remote();
    DisplayText(door, "Title line", TextStyle{.foreground = 14, .background = 1}, Placement{.row = 2, .column = 1});
  }
};

// The continue prompt is where this door waits, so that is where the sysop opens the chat.
TEST_F(SysopChatTest, ChatFromTheContinuePrompt) {
  ClockSetFake(ClockTime{1993, 1, 31, 10, 0, 58, 0});
  door.session.caller.minutesLeft = 60;
  door.session.time.doorStart = MinuteMarkNow();
  door.session.time.doorStartMinute = 600;
  door.session.caller.callStartMinute = 600;
  After(1000, [] { Press(Key::F10); });                      // 10:00:59
  After(2000, [] { SerialFakeReceive("hi\x1b there\r"); });  // the caller's Esc is no key here
  After(2500, [] { Press("yo\r"); });
  After(3500, [this] {
    EXPECT_TRUE(door.input.chatActive);
    EXPECT_EQ(Columns(1, 1, 26), "Sysop CHAT active at 10:00");
    EXPECT_EQ(Columns(3, 1, 9), "hi there ");
    EXPECT_EQ(Columns(4, 1, 3), "yo ");  // the first line kept its line end
    EXPECT_EQ(ScreenGetCell(4, 1).attr, 0x0A);
    std::string caller = WithoutAnsi(SerialFakeTakeSent());
    EXPECT_NE(caller.find("hi there"), std::string::npos);
    EXPECT_NE(caller.find("yo"), std::string::npos);
    Press("ab\x1b");  // the sysop's Esc ends the chat in the middle of a line
  });
  After(5000, [this] {
    EXPECT_FALSE(door.input.chatActive);
    EXPECT_TRUE(ScreenHas("Sysop CHAT ended at 10:01"));
    EXPECT_EQ(door.session.time.timeAdjust, -1);  // 10:00:59 to 10:01:03 is one clock minute
    EXPECT_EQ(Columns(25, 71, 73), " 60");        // the chat's minute was given back
    SerialFakeReceive("\r");                      // the chat's own continue prompt
  });
  After(6000, [this] {
    // Both screens are back as they were, the prompt waiting again.
    EXPECT_EQ(Columns(2, 1, 10), "Title line");
    EXPECT_EQ(ScreenGetCell(2, 1).attr, 0x1E);
    EXPECT_EQ(Columns(23, 26, 52), " Press <ENTER> to Continue ");
    EXPECT_EQ(door.output.cursorRow, 23);
    EXPECT_EQ(door.output.cursorColumn, 53);
    std::string caller = WithoutAnsi(SerialFakeTakeSent());
    EXPECT_NE(caller.find("Title line"), std::string::npos);
    SerialFakeReceive("k");
  });
  PressEnter(door);
  EXPECT_EQ(door.input.line, "k");
  EXPECT_EQ(Columns(2, 1, 10), "Title line");  // no stray line end scrolled the screen
}

// Both sides type at the same moment: every keystroke of either side reaches the chat. The
// sysop's letter typed just after the caller's Enter starts the next line.
TEST_F(SysopChatTest, NoKeystrokeOfEitherSideIsLost) {
  Press(Key::F10);
  After(1000, [] {
    SerialFakeReceive("abcdefghij");
    Press("ABCDEFGHIJ");
  });
  After(2000, [] {
    EXPECT_EQ(Columns(3, 1, 21), "aAbBcCdDeEfFgGhHiIjJ ");
    std::string caller = WithoutAnsi(SerialFakeTakeSent());
    EXPECT_NE(caller.find("aAbBcCdDeEfFgGhHiIjJ"), std::string::npos);
    SerialFakeReceive("\r");
    Press("k");
  });
  After(3000, [] {
    EXPECT_EQ(Columns(4, 1, 2), "k ");
    Press("\x1b");
  });
  After(4000, [] { SerialFakeReceive("\r"); });  // the chat's continue prompt
  After(5000, [] { SerialFakeReceive("q"); });   // the interrupted input's own key
  EXPECT_EQ(GetInput(door, InputRequest{.maxLength = 1, .foreground = 10}), "q");
}

TEST_F(SysopChatTest, InterruptedInputKeepsItsCharactersAndChatMinutesCrossMidnight) {
  ClockSetFake(ClockTime{1993, 1, 31, 23, 58, 0, 0});
  door.session.config.inactivityTimeoutSeconds = 30000;
  door.output.cursorRow = 10;
  door.output.cursorColumn = 1;
  Press("ab");
  After(1000, [] { Press(Key::F10); });
  After(300000, [] { PressEsc(); });  // 00:03:00
  After(301000, [] { SerialFakeReceive("\r"); });
  After(302000, [this] {
    EXPECT_EQ(door.output.cursorRow, 10);
    EXPECT_EQ(door.output.cursorColumn, 3);
    SerialFakeReceive("c\r");
  });
  EXPECT_EQ(GetInput(door, kEchoedLine), "abc");
  EXPECT_EQ(door.session.time.timeAdjust, -5);
}

// The chat's minutes run on the monotonic clock: a step of the wall clock during the chat gives
// back the minutes the chat took, not an hour more or less.
TEST_F(SysopChatTest, ChatMinutesIgnoreAWallClockStep) {
  door.session.config.inactivityTimeoutSeconds = 30000;
  for (int64_t step : {-3600, 3600}) {
    door.session.time.timeAdjust = 0;
    ClockSetFake(ClockTime{1993, 1, 31, 10, 0, 0, 0});
    Press(Key::F10);
    After(60000, [step] { ClockStepWall(step); });
    After(150000, [] { PressEsc(); });  // two and a half minutes in
    After(151000, [] { SerialFakeReceive("\r"); });
    After(152000, [] { SerialFakeReceive("\r"); });
    GetInput(door, kEchoedLine);
    EXPECT_EQ(door.session.time.timeAdjust, -2) << step;
  }
}

// The page is kept with the local display off, so the repaint after a chat or a shell gives the
// caller back the screen they had, not blank rows. The chat itself is on show at the sysop's
// terminal, which goes back to its display-off mark after it.
TEST_F(SysopChatTest, WithTheDisplayOffTheRepaintStillRestoresTheCallersScreen) {
  ProcessFakeShell([] {});
  for (Key key : {Key::F10, Key::F5}) {
    SCOPED_TRACE(key == Key::F10 ? "chat" : "shell");
    DisplayText(door, "Title line", TextStyle{.foreground = 14, .background = 1}, Placement{.row = 2, .column = 1});
    OutputSetScreenOn(door, false);
    Press(key);
    After(1000, [this, key] {
      if (key == Key::F10) {
        EXPECT_TRUE(door.session.sysop.screenOn);
        EXPECT_TRUE(ConsoleShowsPage());
        EXPECT_TRUE(ScreenHas("Sysop CHAT active at"));
        PressEsc();
      }
    });
    After(2000, [] { SerialFakeReceive("\r"); });  // the chat's or the shell's continue prompt
    After(3000, [this] {
      EXPECT_FALSE(door.session.sysop.screenOn);
      EXPECT_FALSE(ConsoleShowsPage());
      EXPECT_EQ(Columns(2, 1, 10), "Title line");
      EXPECT_EQ(ScreenGetCell(2, 1).attr, 0x1E);
      EXPECT_NE(WithoutAnsi(SerialFakeTakeSent()).find("Title line"), std::string::npos);
      SerialFakeReceive("\r");
    });
    GetInput(door, kEchoedLine);
  }
}

int64_t shellReturnMs = 0;
bool shellPageKept = false;

TEST_F(SysopChatTest, ShellLeavesTheCallerWaitingAndComesBack) {
  shellPageKept = false;
  ProcessFakeShell([] {
    // Meanwhile the page shows what the caller sees (the monitors show it).
    shellPageKept = ScreenHas("Sysop has exited to DOS ...") && ScreenHas("Title line");
    ClockAdvanceMs(10 * 60 * 1000);  // ten minutes in the shell
    shellReturnMs = WallSecondStartMs();
  });
  door.output.cursorRow = 10;
  door.output.cursorColumn = 1;
  Press("ab");
  Press(Key::F5);
  After(11 * 60 * 1000, [this] {
    EXPECT_EQ(door.input.lastActivityMs, shellReturnMs);  // the stay in the shell is no idle time
    EXPECT_TRUE(ScreenHas("I'm back. Thanks for waiting!"));
    std::string caller = WithoutAnsi(SerialFakeTakeSent());
    EXPECT_NE(caller.find("Sysop has exited to DOS ..."), std::string::npos);
    EXPECT_NE(caller.find("I'm back. Thanks for waiting!"), std::string::npos);
    SerialFakeReceive("\r");
  });
  After(11 * 60 * 1000 + 500, [] { SerialFakeReceive("c\r"); });
  EXPECT_EQ(GetInput(door, kEchoedLine), "abc");
  EXPECT_TRUE(shellPageKept);
  EXPECT_EQ(Columns(2, 1, 10), "Title line");
  EXPECT_EQ(Columns(10, 1, 3), "abc");
}

bool shellRan = false;

// The steering monitor's F5 would put the shell on the door's own terminal, away from the sysop
// at the monitor: the status row says why nothing happens, and the input goes on.
TEST_F(SysopChatTest, F5FromAMonitorStartsNoShell) {
  shellRan = false;
  ProcessFakeShell([] { shellRan = true; });
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  ASSERT_TRUE(MonitorAdopt(ends[1]));
  const std::string keys = MonitorEncode(MonitorHello{MonitorMode::Attach}) + MonitorEncode(MonitorKey{{Key::F5}});
  ASSERT_EQ(write(ends[0], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  MonitorServiceNow();
  After(500, [] {
    EXPECT_EQ(Columns(25, 1, 54), " F5: the sysop's shell runs only at the door's console");
    SerialFakeReceive("x\r");
  });
  EXPECT_EQ(GetInput(door, kEchoedLine), "x");
  EXPECT_FALSE(shellRan);
  MonitorStop();
  close(ends[0]);
}

TEST_F(SysopChatTest, AShellThatCannotStartIsAKitFailure) {
  ProcessFakeShell([] { throw DoorFailure{DoorError::FileNotFound, 0, "no shell"}; });
  Press(Key::F5);
  EXPECT_THROW(GetInput(door, InputRequest{.maxLength = 1, .foreground = 10}), DoorFailure);
}

TEST_F(SysopChatTest, RepaintWritesTheSavedRowsAsColouredRuns) {
  ScreenBuffer buffer;
  buffer.fill(0x0720);
  buffer[0] = 0x0C00 | 'A';
  buffer[1] = 0x0C00 | 'B';
  buffer[2] = 0x1E00 | 'C';           // a colour change in the middle of a row
  buffer[4 * 80 + 9] = 0x8F00 | 'Z';  // blinking white
  for (int column = 0; column < 80; ++column) buffer[22 * 80 + column] = 0x0700 | 'x';
  for (int column = 0; column < 80; ++column) buffer[23 * 80 + column] = 0x07B1;  // a status row
  RepaintScreen(door, buffer);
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
  RepaintScreen(door, buffer);
  EXPECT_EQ(ScreenGetCell(1, 1).attr, 0x8F);
  EXPECT_EQ(ScreenGetCell(1, 2).attr, 0x8F);
  const std::string sent = SerialFakeTakeSent();
  EXPECT_NE(sent.find("\x1b[5;37;40mZ\x1b[0m"), std::string::npos);
  EXPECT_NE(sent.find("\x1b[5;37;40mY\x1b[0m"), std::string::npos);
}

}  // namespace
