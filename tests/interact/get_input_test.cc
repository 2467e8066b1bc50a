#include "interact/get_input.h"

#include <functional>
#include <string>

#include "interact/status_line.h"
#include "interact_fixture.h"
#include "output/display_text.h"
#include "platform/clock.h"
#include "platform/console.h"

namespace {

using GetInputTest = InteractTest;

const InputRequest kOneKey{.maxLength = 1, .foreground = 10, .background = 0};
const InputRequest kLine{.maxLength = 0, .foreground = 10, .background = 0};
const InputRequest kEchoedLine{.maxLength = 0, .foreground = 10, .background = 0, .echo = true};

TEST_F(GetInputTest, OneKeyWithoutEchoFromEitherSide) {
  Remote();
  struct Case {
    bool fromCaller;
    const char* key;
    const char* result;
  } cases[] = {{true, "q", "q"}, {false, "q", "q"}, {true, "\r", ""}, {false, "\r", ""}};
  for (const Case& c : cases) {
    if (c.fromCaller) {
      SerialFakeReceive(c.key);
    } else {
      Press(c.key);
    }
    EXPECT_EQ(GetInput(door, kOneKey), c.result) << c.fromCaller << c.key;
    EXPECT_EQ(door.input.line, c.result);
    EXPECT_EQ(WithoutAnsi(SerialFakeTakeSent()), "\r\n");  // the line end of the finish, nothing shown
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  }
}

TEST_F(GetInputTest, MaxLengthEndsTheInputAndZeroMeansNoLimit) {
  Remote();
  SerialFakeReceive("abcdefg");
  EXPECT_EQ(GetInput(door, InputRequest{.maxLength = 5, .foreground = 10}), "abcde");
  EXPECT_TRUE(SerialFakeHasInput());  // the rest waits for the next input

  std::string longLine(300, 'x');
  SerialFakeReceive(longLine + "\r");
  EXPECT_EQ(GetInput(door, kLine), "fg" + longLine);
}

TEST_F(GetInputTest, EchoesThePromptAndTheTypedTextToBothScreens) {
  Remote();
  door.output.cursorRow = 5;
  Press("h");
  After(500, [] { SerialFakeReceive("i\r"); });  // one key from each side, then the caller's Enter
  InputRequest request = kEchoedLine;
  request.prompt = "Name: ";
  EXPECT_EQ(GetInput(door, request), "hi");
  EXPECT_EQ(Columns(5, 1, 9), "Name: hi ");
  EXPECT_EQ(ScreenGetCell(5, 7).attr, 0x0A);
  EXPECT_EQ(WithoutAnsi(SerialFakeTakeSent()), "Name: hi\r\n");
  EXPECT_EQ(door.output.cursorRow, 6);
}

TEST_F(GetInputTest, WordWrapMovesTheLastWordToTheNextLine) {
  door.output.cursorRow = 10;
  door.output.cursorColumn = 70;
  Press("hello worl");
  After(500, [this] {
    EXPECT_EQ(Columns(10, 70, 80), "hello      ");
    EXPECT_EQ(Columns(11, 1, 5), "worl ");
    EXPECT_EQ(door.output.cursorRow, 11);
    EXPECT_EQ(door.output.cursorColumn, 5);
    EXPECT_EQ(door.input.line, "worl");  // the current line; "hello " is in the store
    Press("d\r");
  });
  EXPECT_EQ(GetInput(door, kEchoedLine), "hello world");
  EXPECT_EQ(Columns(11, 1, 5), "world");
}

TEST_F(GetInputTest, BackspaceAcrossAWrapBringsThePreviousLineBack) {
  door.output.cursorRow = 10;
  door.output.cursorColumn = 70;
  Press("hello worl\b\b\b\b");
  After(500, [this] {
    EXPECT_EQ(door.input.line, "hello ");
    EXPECT_EQ(door.output.cursorRow, 10);
    EXPECT_EQ(door.output.cursorColumn, 76);
    EXPECT_EQ(Columns(11, 1, 4), "    ");
    Press("x\r");
  });
  EXPECT_EQ(GetInput(door, kEchoedLine), "hello x");
  EXPECT_EQ(Columns(10, 70, 77), "hello x ");
}

TEST_F(GetInputTest, BackspaceOnAnEmptyLineDoesNothing) {
  door.output.cursorRow = 5;
  door.output.cursorColumn = 10;
  Press("\ba\r");
  EXPECT_EQ(GetInput(door, kEchoedLine), "a");
  EXPECT_EQ(Columns(5, 9, 11), " a ");
}

// The caller's cursor steps back with every backspace, so the next echo must land there too,
// on the page as on the caller's screen, also while the sysop has the local display off.
TEST_F(GetInputTest, CallersBackspaceRubsOutAndTheNextEchoTakesItsPlace) {
  for (bool screen : {true, false}) {
    Remote();
    door.session.sysop.screenOn = screen;
    door.output.cursorRow = 5;
    door.output.cursorColumn = 1;
    SerialFakeReceive("ab\bc\r");
    EXPECT_EQ(GetInput(door, kEchoedLine), "ac");
    std::string sent = SerialFakeTakeSent();
    EXPECT_NE(sent.find("\b \b"), std::string::npos) << screen;
    EXPECT_NE(sent.find("\x1b[5;2f\x1b[1;32;40mc"), std::string::npos) << screen;
    EXPECT_EQ(Columns(5, 1, 3), "ac ") << screen;
  }
}

TEST_F(GetInputTest, CallersDeleteKeyRubsOutLikeBackspace) {
  Remote();
  SerialFakeReceive(
      "ab\x7f"
      "c\r");
  EXPECT_EQ(GetInput(door, kEchoedLine), "ac");
  EXPECT_NE(SerialFakeTakeSent().find("\b \b"), std::string::npos);
}

// Control characters are no text (the caller's Esc, Ctrl-A; Esc at the keyboard outside a chat);
// codes above 127 are the PC character set's letters and signs, from either side.
TEST_F(GetInputTest, ControlCharactersAreNotTextAndPcCharactersAre) {
  Remote();
  SerialFakeReceive("\x1b\x01\x82\xff");  // ESC, Ctrl-A, e acute, and 255 (IAC IAC on a telnet line)
  PressEsc();
  KeyboardFakePress(KeyEvent{Key::Char, '\x01'});
  KeyboardFakePress(KeyEvent{Key::Char, '\x9c'});  // the pound sign
  After(500, [] { Press("\r"); });
  EXPECT_EQ(GetInput(door, kEchoedLine), "\x82\x9c\xff");
  EXPECT_EQ(Columns(1, 1, 3), "\x82\x9c\xff");
}

// Both sides type at once: each pass takes one keystroke and keeps the other for the next, so
// neither side's key is lost (a pass used to take the sysop's and drop the caller's). A key that
// types nothing is still acted on as a hot key.
TEST_F(GetInputTest, BothSidesInOnePassBothCount) {
  Remote();
  struct Case {
    KeyEvent local;
    const char* result;
    int16_t timeAdjust;
  } cases[] = {
      {KeyEvent{Key::Char, 'x'}, "yx", 0},
      {KeyEvent{Key::Up, 0}, "y", -5},
      {KeyEvent{Key::Esc, 27}, "y", -5},
  };
  for (const Case& c : cases) {
    KeyboardFakePress(c.local);
    SerialFakeReceive("y\r");
    EXPECT_EQ(GetInput(door, kLine), c.result) << ::testing::PrintToString(c.local);
    EXPECT_EQ(door.session.time.timeAdjust, c.timeAdjust) << ::testing::PrintToString(c.local);
    EXPECT_FALSE(SerialFakeHasInput());
    EXPECT_FALSE(KeyboardFakeHasInput());
  }
}

TEST_F(GetInputTest, SkipInputNewLineSuppressesOneLineEnd) {
  Remote();
  door.input.skipNewLine = true;
  SerialFakeReceive("\r");
  GetInput(door, kOneKey);
  EXPECT_EQ(WithoutAnsi(SerialFakeTakeSent()), "");
  EXPECT_FALSE(door.input.skipNewLine);
}

TEST_F(GetInputTest, HotKeys) {
  struct Case {
    const char* name;
    Key key;
    std::function<void(Door&)> before;
    std::function<void(Door&)> check;
  } cases[] = {
      {"up", Key::Up, [](Door& d) { d.session.caller.minutesLeft = 60; },
       [](Door& d) {
         EXPECT_EQ(d.session.time.timeAdjust, -5);
         EXPECT_EQ(Columns(25, 71, 73), " 65");
       }},
      {"down", Key::Down, [](Door& d) { d.session.caller.minutesLeft = 60; },
       [](Door& d) {
         EXPECT_EQ(d.session.time.timeAdjust, 5);
         EXPECT_EQ(Columns(25, 71, 73), " 55");
       }},
      {"left", Key::Left, [](Door& d) { d.session.caller.securityLevel = 10; },
       [](Door& d) {
         EXPECT_EQ(d.session.caller.securityLevel, 9);
         EXPECT_EQ(Columns(25, 15, 23), "Sec(0)=9 ");
       }},
      {"right", Key::Right, [](Door& d) { d.session.caller.securityLevel = 10; },
       [](Door&) { EXPECT_EQ(Columns(25, 15, 24), "Sec(0)=11 "); }},
      {"home", Key::Home, [](Door&) {},
       [](Door& d) {
         EXPECT_TRUE(d.output.helpRowsShown);
         EXPECT_EQ(Columns(25, 1, 10), "  F3=Print");
       }},
      {"F3", Key::F3, [](Door& d) { d.session.sysop.printerOn = false; },
       [](Door& d) {
         EXPECT_TRUE(d.session.sysop.printerOn);
         EXPECT_EQ(Columns(25, 12, 12), "Y");
       }},
      {"F3 with the help line up", Key::F3,
       [](Door& d) {
         d.output.helpRowsShown = true;
         d.session.sysop.printerOn = false;
       },
       [](Door& d) {
         EXPECT_TRUE(d.output.helpRowsShown);
         EXPECT_EQ(Columns(25, 12, 12), "Y");
       }},
      {"F4", Key::F4, [](Door& d) { d.session.sysop.pageBell = true; },
       [](Door& d) {
         EXPECT_FALSE(d.session.sysop.pageBell);
         EXPECT_EQ(Columns(25, 24, 24), "N");
       }},
      {"F7", Key::F7, [](Door&) {},
       [](Door& d) {
         EXPECT_TRUE(d.session.sysop.callerAlarm);
         EXPECT_EQ(Columns(25, 47, 47), "Y");
       }},
      {"Alt+X PCBoard", Key::AltX, [](Door& d) { d.drop.family = Family::PcboardSys; },
       [](Door& d) {
         EXPECT_EQ(d.session.sysop.exitFlag, SysopExitFlag::Exit);
         EXPECT_EQ(Columns(24, 74, 74), "X");
       }},
      {"Alt+X twice", Key::AltX,
       [](Door& d) {
         d.drop.family = Family::UsersSys;
         d.session.sysop.exitFlag = SysopExitFlag::Exit;
       },
       [](Door& d) { EXPECT_EQ(d.session.sysop.exitFlag, SysopExitFlag::Blank); }},
      {"Alt+N over X", Key::AltN,
       [](Door& d) {
         d.drop.family = Family::UsersSys;
         d.session.sysop.exitFlag = SysopExitFlag::Exit;
       },
       [](Door& d) { EXPECT_EQ(d.session.sysop.exitFlag, SysopExitFlag::Normal); }},
      {"Alt+X DOOR.SYS", Key::AltX, [](Door& d) { d.drop.family = Family::DoorSys; },
       [](Door& d) {
         EXPECT_EQ(d.session.sysop.exitFlag, SysopExitFlag::Unset);
         EXPECT_EQ(Columns(25, 60, 68), "HOME=Help");  // redrawn all the same
       }},
  };
  const Door initial = door;
  for (const Case& c : cases) {
    door = initial;
    ScreenReset();
    ScreenSetTextArea(1, 23);
    c.before(door);
    Press(c.key);
    Press("\r");
    GetInput(door, kEchoedLine);
    SCOPED_TRACE(c.name);
    c.check(door);
  }
}

TEST_F(GetInputTest, KeysWithoutAMeaningChangeNothing) {
  door.input.chatActive = true;  // F10 during a chat does nothing
  for (Key key : {Key::PgUp, Key::PgDn, Key::Insert, Key::Delete, Key::End, Key::F1, Key::F2, Key::F6, Key::F10})
    Press(key);
  KeyboardFakePress(KeyEvent{Key::Alt, 'q'});
  Press("\r");
  EXPECT_EQ(GetInput(door, kEchoedLine), "");
  EXPECT_EQ(door.session.time.timeAdjust, 0);
  EXPECT_FALSE(door.output.helpRowsShown);
  EXPECT_TRUE(door.session.sysop.screenOn);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
}

// F9 only stops the sysop's terminal from showing the page: the page (which the monitors show and
// a chat's repaint restores) goes on with the caller's screen, and F9 again shows it as it stands.
TEST_F(GetInputTest, F9SwitchesOnlyTheConsolesViewOfThePage) {
  door.output.cursorRow = 5;
  DisplayText(door, "before", TextStyle{}, Placement{.row = 5, .column = 1});
  StatusLine(door);
  Press(Key::F9);
  Press("a");
  After(500, [this] {
    EXPECT_FALSE(door.session.sysop.screenOn);
    EXPECT_FALSE(ConsoleShowsPage());
    EXPECT_EQ(Columns(5, 1, 8), "beforea ");  // the echo went on, for the caller and on the page
    EXPECT_EQ(Columns(25, 60, 68), "HOME=Help");
    EXPECT_EQ(door.output.cursorRow, 5);
    EXPECT_EQ(door.output.cursorColumn, 8);
    Press(Key::F9);
    Press("\r");
  });
  EXPECT_EQ(GetInput(door, kEchoedLine), "a");
  EXPECT_TRUE(door.session.sysop.screenOn);
  EXPECT_TRUE(ConsoleShowsPage());
  EXPECT_EQ(Columns(5, 1, 8), "beforea ");
  EXPECT_EQ(Columns(25, 60, 68), "HOME=Help");
  EXPECT_EQ(ScreenTextAreaBottom(), 23);
  EXPECT_TRUE(ScreenCursorVisible());
}

TEST_F(GetInputTest, F8SaysFarewellAndEnds) {
  Remote();
  door.drop.family = Family::ChainTxt;  // nothing to write back
  door.session.config.bbsName = "Test BBS";
  Press(Key::F8);
  EXPECT_EQ(ExitCodeOf([this] { GetInput(door, kOneKey); }), 0);
  EXPECT_NE(WithoutAnsi(SerialFakeTakeSent()).find("Thank you for using Quotar!"), std::string::npos);
}

// Nobody types: the door sleeps until the next moment something can change (the status refresh
// at :00 and :30, the inactivity limit, a refresh window of a modem line), never once a second;
// a pass that found a key is followed at once by the next.
TEST_F(GetInputTest, IdleWaitWakesOnlyWhenSomethingCanChange) {
  enum class Line { Local, Stdio, Modem };
  struct Case {
    Line line;
    int64_t wakes;  // in the minute from 12:34:56
  } cases[] = {
      {Line::Local, 3},  // 12:35:00, 12:35:30 and the key at 12:35:56
      {Line::Stdio, 3},
      // The modem line's window at 50 to 55 idle seconds: the wake at 50, then the three
      // two-second pauses of the refreshes at 50, 52 and 54.
      {Line::Modem, 7},
  };
  for (const Case& c : cases) {
    Fresh();
    if (c.line != Line::Local) {
      SerialFakeSetReopenable(c.line == Line::Modem);
      Remote();
    }
    const int64_t start = ClockMonotonicMs();
    const int64_t wakes = WaitWakeCount();
    After(60000, [] { Press("k"); });
    EXPECT_EQ(GetInput(door, kOneKey), "k");
    EXPECT_EQ(WaitWakeCount() - wakes, c.wakes) << static_cast<int>(c.line);
    EXPECT_EQ(ClockMonotonicMs() - start, 60000);
    EXPECT_EQ(Columns(25, 75, 79), "12:35");  // refreshed on the 30-second ticks

    const int64_t typingWakes = WaitWakeCount();
    const int64_t typingStart = ClockMonotonicMs();
    Press("abc\r");
    GetInput(door, kEchoedLine);
    EXPECT_EQ(WaitWakeCount(), typingWakes);
    EXPECT_EQ(ClockMonotonicMs(), typingStart);
  }
}

TEST_F(GetInputTest, AnIdleCallerIsTimedOutInThe241stSecond) {
  Remote();
  door.drop.family = Family::ChainTxt;
  SerialFakeSetReopenable(false);  // a caller on standard I/O: no refresh pauses
  const std::string message = "Keyboard timeout after 4.0 minutes . . .";
  After(240900, [&] {
    EXPECT_FALSE(ScreenHas(message));
    EXPECT_TRUE(SerialIsOpen());
  });
  const int64_t start = ClockMonotonicMs();
  EXPECT_EQ(ExitCodeOf([this] { GetInput(door, kOneKey); }), 0);
  EXPECT_TRUE(ScreenHas(message));
  EXPECT_GE(ClockMonotonicMs() - start, 243900);  // the 241st second, then three seconds
  EXPECT_LT(ClockMonotonicMs() - start, 244100);
}

// Idle time counts the seconds of the clock as they begin: a key late in a second has been idle
// a second at the start of the next.
TEST_F(GetInputTest, TheLimitCountsWholeSecondsOfTheClock) {
  Remote();
  door.drop.family = Family::ChainTxt;
  SerialFakeSetReopenable(false);
  ClockSetFake(ClockTime{1993, 1, 31, 12, 34, 56, 900});
  const std::string message = "Keyboard timeout after 4.0 minutes . . .";
  // 12:38:57.000 begins the 241st second: 240.1 seconds after the input began.
  After(240099, [&] { EXPECT_FALSE(ScreenHas(message)); });
  After(240101, [&] { EXPECT_TRUE(ScreenHas(message)); });
  EXPECT_EQ(ExitCodeOf([this] { GetInput(door, kOneKey); }), 0);
}

// Daylight-saving time: the wall clock steps an hour back or forward while the caller waits at
// the prompt. Idle time and the caller's minutes run on the monotonic clock, so neither step
// times the caller out or takes an hour of the caller's time; only the clock shown changes.
TEST_F(GetInputTest, AWallClockStepAtThePromptChangesNoDuration) {
  struct Case {
    int64_t stepSeconds;
    const char* shownAfter;  // the status row's clock at the refresh after the step
  } cases[] = {{-3600, "01:00"}, {3600, "03:00"}};
  for (const Case& c : cases) {
    Fresh();
    Remote();
    SerialFakeSetReopenable(false);
    door.drop.family = Family::ChainTxt;
    door.session.caller.minutesLeft = 60;
    ClockSetFake(ClockTime{2026, 11, 1, 1, 59, 50, 0});
    door.session.time.doorStart = MinuteMarkNow();
    door.session.time.doorStartMinute = 1 * 60 + 59;
    door.session.caller.callStartMinute = 1 * 60 + 59;
    After(10000, [&] { ClockStepWall(c.stepSeconds); });  // at 02:00:00
    After(21000, [&] {
      EXPECT_FALSE(ScreenHas("Keyboard timeout")) << c.stepSeconds;
      EXPECT_EQ(Columns(25, 75, 79), c.shownAfter) << c.stepSeconds;
      EXPECT_EQ(door.session.time.timeRemaining, 59) << c.stepSeconds;
      EXPECT_EQ(door.session.time.minutesUsed, 1) << c.stepSeconds;
      SerialFakeReceive("k");
    });
    EXPECT_EQ(ExitCodeOf([this] { GetInput(door, kOneKey); }), -1) << c.stepSeconds;
    EXPECT_EQ(door.input.line, "k");
  }
}

// The time left reaches its limit at a minute of the door's own time. After a step of the wall
// clock that minute no longer falls on the status refresh; the door still ends in it.
TEST_F(GetInputTest, TheTimeLeftRunsOutAtTheDoorsMinuteAfterAWallStep) {
  door.drop.family = Family::ChainTxt;
  door.session.caller.minutesLeft = 3;  // door started 12:34:56: fewer than 2 left from 12:36:00
  door.session.time.timeRemaining = 3;
  After(10000, [] { ClockStepWall(15); });
  const int64_t start = ClockMonotonicMs();
  EXPECT_EQ(ExitCodeOf([this] { GetInput(door, kOneKey); }), 0);
  EXPECT_TRUE(ScreenHas("Sorry, but your time has expired!"));
  EXPECT_EQ(ClockMonotonicMs() - start, 64000);
}

// Past the first stored line a restored line began at column 1: the cursor goes after it.
TEST_F(GetInputTest, BackspaceIntoALaterWrappedLineStartsFromColumnOne) {
  door.output.cursorRow = 10;
  door.output.cursorColumn = 70;
  Press("hello world " + std::string(73, 'a'));  // two wraps: "hello " and "world "
  After(500, [this] {
    EXPECT_EQ(door.output.cursorRow, 12);
    EXPECT_EQ(door.output.cursorColumn, 74);
    Press(std::string(73, '\b'));
  });
  After(1000, [this] {
    EXPECT_EQ(door.input.line, "world ");
    EXPECT_EQ(door.output.cursorRow, 11);
    EXPECT_EQ(door.output.cursorColumn, 7);
    Press("x\r");
  });
  EXPECT_EQ(GetInput(door, kEchoedLine), "hello world x");
  EXPECT_EQ(Columns(11, 1, 8), "world x ");
}

// After twenty wrapped lines wrapping stops: the echo stays at column 80 and nothing typed is lost.
TEST_F(GetInputTest, ALineBeyondTwentyWrapsKeepsEveryCharacter) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "ab ";
  Press(text);
  After(500, [this] {
    EXPECT_EQ(door.output.cursorColumn, 80);
    Press("\r");
  });
  EXPECT_EQ(GetInput(door, kEchoedLine), text);
}

// The status line is redrawn once in a second that is a multiple of 30, however many passes run
// in it: a help line called up in that second stays until the next such second.
TEST_F(GetInputTest, TheThirtySecondRefreshRunsOncePerSecond) {
  After(4100, [] { Press(Key::Home); });  // 12:35:00.1, after the refresh
  After(4900, [this] {
    EXPECT_TRUE(door.output.helpRowsShown);
    EXPECT_EQ(Columns(25, 1, 10), "  F3=Print");
  });
  After(34100, [this] {
    EXPECT_FALSE(door.output.helpRowsShown);
    EXPECT_EQ(Columns(25, 60, 68), "HOME=Help");
    Press("\r");
  });
  GetInput(door, kEchoedLine);
}

// What the caller typed before the line dropped is read before the hang-up is acted on: an
// Enter already on the line finishes the input, and the next input ends the door quietly.
TEST_F(GetInputTest, BytesTypedBeforeAHangUpCountFirst) {
  Remote();
  door.drop.family = Family::ChainTxt;
  door.session.config.bbsName = "Test BBS";
  SerialFakeReceive("ok\r");
  SerialFakeHangUp();
  EXPECT_EQ(ExitCodeOf([this] { EXPECT_EQ(GetInput(door, kEchoedLine), "ok"); }), -1);
  EXPECT_EQ(ExitCodeOf([this] { GetInput(door, kOneKey); }), 0);
  EXPECT_TRUE(ScreenHas("Carrier lost ..."));
  EXPECT_FALSE(ScreenHas("Thank you for using"));
}

// A hang-up that an echo ran into is acted on once what was typed is read.
TEST_F(GetInputTest, AHangUpFoundByAnEchoEndsTheDoorAfterTheTypedBytes) {
  Remote();
  door.drop.family = Family::ChainTxt;
  CarrierWatchArm(door);
  SerialFakeHangUpAfter(0);
  SerialFakeReceive("ab\r");
  EXPECT_EQ(ExitCodeOf([this] { EXPECT_EQ(GetInput(door, kEchoedLine), "ab"); }), -1);
  EXPECT_EQ(ExitCodeOf([this] { GetInput(door, kOneKey); }), 0);
  EXPECT_TRUE(ScreenHas("Carrier lost ..."));
}

}  // namespace
