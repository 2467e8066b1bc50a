#include "interact/get_input.h"

#include <functional>
#include <string>

#include "interact_fixture.h"
#include "output/display_text.h"
#include "platform/clock.h"

namespace {

using GetInputTest = InteractTest;

TEST_F(GetInputTest, KeyCodeIsFirstBytePlus256TimesSecond) {
  EXPECT_EQ(KeyCode(""), 0);
  EXPECT_EQ(KeyCode("a"), 97);
  EXPECT_EQ(KeyCode("\x1b"), 27);
  EXPECT_EQ(KeyCode("\xC8"), 200);
  EXPECT_EQ(KeyCode(ExtendedKey(kScanUp)), 0x4800);
  EXPECT_EQ(KeyCode(ExtendedKey(kScanF10)), 0x4400);
}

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
      KeyboardFakePress(c.key);
    }
    GetInput(1, 10, 0, "", 0, 0, 0);
    EXPECT_EQ(session.inputResult, c.result) << c.fromCaller << c.key;
    EXPECT_EQ(WithoutAnsi(SerialFakeTakeSent()), "\r\n");  // the line end of the finish, nothing shown
    EXPECT_EQ(ScreenRow(1), std::string(80, ' '));
  }
}

TEST_F(GetInputTest, MaxLengthEndsTheInputAndZeroMeansNoLimit) {
  Remote();
  SerialFakeReceive("abcdefg");
  GetInput(5, 10, 0, "", 0, 0, 0);
  EXPECT_EQ(session.inputResult, "abcde");
  EXPECT_TRUE(SerialFakeHasInput());  // the rest waits for the next input

  std::string longLine(300, 'x');
  SerialFakeReceive(longLine + "\r");
  GetInput(0, 10, 0, "", 0, 0, 0);
  EXPECT_EQ(session.inputResult, "fg" + longLine);
}

TEST_F(GetInputTest, EchoesThePromptAndTheTypedTextToBothScreens) {
  Remote();
  session.cursorRow = 5;
  Press("h");
  After(500, [] { SerialFakeReceive("i\r"); });  // one key from each side, then the caller's Enter
  GetInput(0, 10, 0, "Name: ", 0, 0, 1);
  EXPECT_EQ(session.inputResult, "hi");
  EXPECT_EQ(Columns(5, 1, 9), "Name: hi ");
  EXPECT_EQ(ScreenGetCell(5, 7).attr, 0x0A);
  EXPECT_EQ(WithoutAnsi(SerialFakeTakeSent()), "Name: hi\r\n");
  EXPECT_EQ(session.cursorRow, 6);
}

TEST_F(GetInputTest, WordWrapMovesTheLastWordToTheNextLine) {
  session.cursorRow = 10;
  session.cursorColumn = 70;
  Press("hello worl");
  After(500, [] {
    EXPECT_EQ(Columns(10, 70, 80), "hello      ");
    EXPECT_EQ(Columns(11, 1, 5), "worl ");
    EXPECT_EQ(session.cursorRow, 11);
    EXPECT_EQ(session.cursorColumn, 5);
    EXPECT_EQ(session.inputResult, "worl");  // the current line; "hello " is in the store
    Press("d\r");
  });
  GetInput(0, 10, 0, "", 0, 0, 1);
  EXPECT_EQ(session.inputResult, "hello world");
  EXPECT_EQ(Columns(11, 1, 5), "world");
}

TEST_F(GetInputTest, BackspaceAcrossAWrapBringsThePreviousLineBack) {
  session.cursorRow = 10;
  session.cursorColumn = 70;
  Press("hello worl\b\b\b\b");
  After(500, [] {
    EXPECT_EQ(session.inputResult, "hello ");
    EXPECT_EQ(session.cursorRow, 10);
    EXPECT_EQ(session.cursorColumn, 76);
    EXPECT_EQ(Columns(11, 1, 4), "    ");
    Press("x\r");
  });
  GetInput(0, 10, 0, "", 0, 0, 1);
  EXPECT_EQ(session.inputResult, "hello x");
  EXPECT_EQ(Columns(10, 70, 77), "hello x ");
}

TEST_F(GetInputTest, BackspaceOnAnEmptyLineDoesNothing) {
  session.cursorRow = 5;
  session.cursorColumn = 10;
  Press("\ba\r");
  GetInput(0, 10, 0, "", 0, 0, 1);
  EXPECT_EQ(session.inputResult, "a");
  EXPECT_EQ(Columns(5, 9, 11), " a ");
}

// The caller's cursor steps back with every backspace, so the next echo must land there too,
// also while the sysop has the local display off.
TEST_F(GetInputTest, CallersBackspaceRubsOutAndTheNextEchoTakesItsPlace) {
  for (int16_t screen : {-1, 0}) {
    Remote();
    session.screenOn = screen;
    session.cursorRow = 5;
    session.cursorColumn = 1;
    SerialFakeReceive("ab\bc\r");
    GetInput(0, 10, 0, "", 0, 0, 1);
    EXPECT_EQ(session.inputResult, "ac");
    std::string sent = SerialFakeTakeSent();
    EXPECT_NE(sent.find("\b \b"), std::string::npos) << screen;
    EXPECT_NE(sent.find("\x1b[5;2f\x1b[1;32;40mc"), std::string::npos) << screen;
  }
}

TEST_F(GetInputTest, CallersDeleteKeyRubsOutLikeBackspace) {
  Remote();
  SerialFakeReceive("ab\x7f" "c\r");
  GetInput(0, 10, 0, "", 0, 0, 1);
  EXPECT_EQ(session.inputResult, "ac");
  EXPECT_NE(SerialFakeTakeSent().find("\b \b"), std::string::npos);
}

TEST_F(GetInputTest, CallersControlBytesAndHighBytesAreNotText) {
  Remote();
  SerialFakeReceive("\x1b\xC8\x01z");
  KeyboardFakePress("\x1b");  // Esc at the keyboard outside a chat: nothing
  GetInput(1, 10, 0, "", 0, 0, 1);
  EXPECT_EQ(session.inputResult, "z");
}

TEST_F(GetInputTest, BothSidesInOnePass) {
  Remote();
  struct Case {
    std::string local;
    const char* result;
    int16_t timeAdjust;
  } cases[] = {
      {"x", "x", 0},                 // the sysop's key wins, the caller's byte is lost
      {ExtendedKey(kScanUp), "y", -5},  // no text: the caller's byte is taken, the key still acts
      {"\x1b", "y", -5},
  };
  for (const Case& c : cases) {
    KeyboardFakePress(c.local);
    SerialFakeReceive("y\r");
    GetInput(0, 10, 0, "", 0, 0, 0);
    EXPECT_EQ(session.inputResult, c.result) << c.local;
    EXPECT_EQ(session.timeAdjust, c.timeAdjust) << c.local;
    EXPECT_FALSE(SerialFakeHasInput());
  }
}

TEST_F(GetInputTest, SkipInputNewLineSuppressesOneLineEnd) {
  Remote();
  session.skipInputNewLine = 1;
  SerialFakeReceive("\r");
  GetInput(1, 10, 0, "", 0, 0, 0);
  EXPECT_EQ(WithoutAnsi(SerialFakeTakeSent()), "");
  EXPECT_EQ(session.skipInputNewLine, 0);
}

TEST_F(GetInputTest, HotKeys) {
  struct Case {
    const char* name;
    std::string key;
    std::function<void()> before;
    std::function<void()> check;
  } cases[] = {
      {"up", ExtendedKey(kScanUp), [] { session.minutesLeft = 60; },
       [] {
         EXPECT_EQ(session.timeAdjust, -5);
         EXPECT_EQ(Columns(25, 71, 73), " 65");
       }},
      {"down", ExtendedKey(kScanDown), [] { session.minutesLeft = 60; },
       [] {
         EXPECT_EQ(session.timeAdjust, 5);
         EXPECT_EQ(Columns(25, 71, 73), " 55");
       }},
      {"left", ExtendedKey(kScanLeft), [] { session.securityLevel = 10; },
       [] {
         EXPECT_EQ(session.securityLevel, 9);
         EXPECT_EQ(Columns(25, 15, 23), "Sec(0)=9 ");
       }},
      {"right", ExtendedKey(kScanRight), [] { session.securityLevel = 10; },
       [] { EXPECT_EQ(Columns(25, 15, 24), "Sec(0)=11 "); }},
      {"home", ExtendedKey(kScanHome), [] {},
       [] {
         EXPECT_EQ(session.helpLineShown, 1);
         EXPECT_EQ(Columns(25, 1, 10), "  F3=Print");
       }},
      {"F3", ExtendedKey(kScanF3), [] { session.printerOn = 5; },
       [] {
         EXPECT_EQ(session.printerOn, -1);
         EXPECT_EQ(Columns(25, 12, 12), "Y");
       }},
      {"F3 with the help line up", ExtendedKey(kScanF3), [] { session.helpLineShown = 1; session.printerOn = 0; },
       [] {
         EXPECT_EQ(session.helpLineShown, 1);
         EXPECT_EQ(Columns(25, 12, 12), "Y");
       }},
      {"F4", ExtendedKey(kScanF4), [] { session.pageBell = -1; },
       [] {
         EXPECT_EQ(session.pageBell, 0);
         EXPECT_EQ(Columns(25, 24, 24), "N");
       }},
      {"F7", ExtendedKey(kScanF7), [] {},
       [] {
         EXPECT_EQ(session.callerAlarm, -1);
         EXPECT_EQ(Columns(25, 47, 47), "Y");
       }},
      {"Alt+X PCBoard", ExtendedKey(kScanAltX), [] { session.dropFileKind = kKindPcboardSys; },
       [] {
         EXPECT_EQ(session.sysopExitFlag, "X");
         EXPECT_EQ(Columns(24, 74, 74), "X");
       }},
      {"Alt+X twice", ExtendedKey(kScanAltX), [] { session.dropFileKind = kKindUsersSys; session.sysopExitFlag = "X"; },
       [] { EXPECT_EQ(session.sysopExitFlag, " "); }},
      {"Alt+N over X", ExtendedKey(kScanAltN), [] { session.dropFileKind = kKindUsersSys; session.sysopExitFlag = "X"; },
       [] { EXPECT_EQ(session.sysopExitFlag, "N"); }},
      {"Alt+X DOOR.SYS", ExtendedKey(kScanAltX), [] { session.dropFileKind = kKindDoorSys; },
       [] {
         EXPECT_EQ(session.sysopExitFlag, "");
         EXPECT_EQ(Columns(25, 60, 68), "HOME=Help");  // redrawn all the same
       }},
  };
  const DoorSession initial = session;
  for (const Case& c : cases) {
    session = initial;
    ScreenReset();
    ScreenSetTextArea(1, 23);
    c.before();
    KeyboardFakePress(c.key);
    KeyboardFakePress("\r");
    GetInput(0, 10, 0, "", 0, 0, 1);
    SCOPED_TRACE(c.name);
    c.check();
  }
}

TEST_F(GetInputTest, KeysWithoutAMeaningChangeNothing) {
  session.chatActive = 1;  // F10 during a chat does nothing
  DoorSession before = session;
  for (char scan : {kScanPgUp, kScanPgDn, kScanInsert, kScanDelete, kScanF1, kScanF10}) KeyboardFakePress(ExtendedKey(scan));
  KeyboardFakePress("\r");
  GetInput(0, 10, 0, "", 0, 0, 1);
  EXPECT_EQ(session.timeAdjust, before.timeAdjust);
  EXPECT_EQ(session.helpLineShown, before.helpLineShown);
  EXPECT_EQ(session.screenOn, -1);
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
}

TEST_F(GetInputTest, F9SwitchesTheLocalDisplayOffAndOn) {
  session.cursorRow = 5;
  DisplayText(std::string_view("before"), 7, 0, 0, 0, 5, 1, 0, 0, 0);
  KeyboardFakePress(ExtendedKey(kScanF9));
  Press("a");
  After(500, [] {
    EXPECT_EQ(session.screenOn, 0);
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(ScreenRow(row), std::string(80, ' ')) << row;
    EXPECT_FALSE(ScreenCursorVisible());
    EXPECT_EQ(session.cursorRow, 5);
    EXPECT_EQ(session.cursorColumn, 8);  // the echo went on for the caller
    KeyboardFakePress(ExtendedKey(kScanF9));
    Press("\r");
  });
  GetInput(0, 10, 0, "", 0, 0, 1);
  EXPECT_EQ(session.screenOn, -1);
  EXPECT_EQ(session.inputResult, "a");
  EXPECT_EQ(Columns(25, 60, 68), "HOME=Help");
  EXPECT_EQ(ScreenTextAreaBottom(), 23);
  EXPECT_TRUE(ScreenCursorVisible());
  EXPECT_EQ(ScreenRow(5), std::string(80, ' '));  // what was written meanwhile is not repainted
}

TEST_F(GetInputTest, F8SaysFarewellAndEnds) {
  Remote();
  session.dropFileKind = kKindChainTxt;  // nothing to write back
  session.bbsName = "Test BBS";
  KeyboardFakePress(ExtendedKey(kScanF8));
  EXPECT_EQ(ExitCodeOf([] { GetInput(1, 10, 0, "", 0, 0, 0); }), 0);
  EXPECT_NE(WithoutAnsi(SerialFakeTakeSent()).find("Thank you for using Quotar!"), std::string::npos);
}

// Nobody types: the door sleeps from one whole second to the next, and a pass that found a key
// is followed at once by the next.
TEST_F(GetInputTest, IdleWaitWakesAtMostOnceASecond) {
  for (bool remote : {false, true}) {
    if (remote) Remote();
    const int64_t start = ClockMonotonicMs();
    const int64_t wakes = WaitWakeCount();
    After(60000, [] { Press("k"); });
    GetInput(1, 10, 0, "", 0, 0, 0);
    EXPECT_EQ(session.inputResult, "k");
    EXPECT_LE(WaitWakeCount() - wakes, 61) << remote;
    EXPECT_GE(WaitWakeCount() - wakes, 55) << remote;
    EXPECT_LT(ClockMonotonicMs() - start, 61000);
    EXPECT_EQ(Columns(25, 75, 79), ClockTimeText().substr(0, 5));  // refreshed on the 30-second ticks

    const int64_t typingWakes = WaitWakeCount();
    const int64_t typingStart = ClockMonotonicMs();
    Press("abc\r");
    GetInput(0, 10, 0, "", 0, 0, 1);
    EXPECT_EQ(WaitWakeCount(), typingWakes);
    EXPECT_EQ(ClockMonotonicMs(), typingStart);
  }
}

TEST_F(GetInputTest, AnIdleCallerIsTimedOutInThe241stSecond) {
  Remote();
  session.dropFileKind = kKindChainTxt;
  SerialFakeSetReopenable(false);  // a caller on standard I/O: no refresh pauses
  const std::string message = "Keyboard timeout after 4.0 minutes . . .";
  After(240900, [&] {
    EXPECT_FALSE(ScreenHas(message));
    EXPECT_TRUE(SerialIsOpen());
  });
  const int64_t start = ClockMonotonicMs();
  EXPECT_EQ(ExitCodeOf([] { GetInput(1, 10, 0, "", 0, 0, 0); }), 0);
  EXPECT_TRUE(ScreenHas(message));
  EXPECT_GE(ClockMonotonicMs() - start, 243900);  // the 241st second, then three seconds
  EXPECT_LT(ClockMonotonicMs() - start, 244100);
}

// Past the first stored line a restored line began at column 1: the cursor goes after it.
TEST_F(GetInputTest, BackspaceIntoALaterWrappedLineStartsFromColumnOne) {
  session.cursorRow = 10;
  session.cursorColumn = 70;
  Press("hello world " + std::string(73, 'a'));  // two wraps: "hello " and "world "
  After(500, [] {
    EXPECT_EQ(session.cursorRow, 12);
    EXPECT_EQ(session.cursorColumn, 74);
    Press(std::string(73, '\b'));
  });
  After(1000, [] {
    EXPECT_EQ(session.inputResult, "world ");
    EXPECT_EQ(session.cursorRow, 11);
    EXPECT_EQ(session.cursorColumn, 7);
    Press("x\r");
  });
  GetInput(0, 10, 0, "", 0, 0, 1);
  EXPECT_EQ(session.inputResult, "hello world x");
  EXPECT_EQ(Columns(11, 1, 8), "world x ");
}

// After twenty wrapped lines wrapping stops: the echo stays at column 80 and nothing typed is lost.
TEST_F(GetInputTest, ALineBeyondTwentyWrapsKeepsEveryCharacter) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "ab ";
  Press(text);
  After(500, [] {
    EXPECT_EQ(session.cursorColumn, 80);
    Press("\r");
  });
  GetInput(0, 10, 0, "", 0, 0, 1);
  EXPECT_EQ(session.inputResult, text);
}

// The status line is redrawn once in a second that is a multiple of 30, however many passes run
// in it: a help line called up in that second stays until the next such second.
TEST_F(GetInputTest, TheThirtySecondRefreshRunsOncePerSecond) {
  After(4100, [] { KeyboardFakePress(ExtendedKey(kScanHome)); });  // 12:35:00.1, after the refresh
  After(4900, [] {
    EXPECT_EQ(session.helpLineShown, 1);
    EXPECT_EQ(Columns(25, 1, 10), "  F3=Print");
  });
  After(34100, [] {
    EXPECT_EQ(session.helpLineShown, 0);
    EXPECT_EQ(Columns(25, 60, 68), "HOME=Help");
    Press("\r");
  });
  GetInput(0, 10, 0, "", 0, 0, 1);
}

}  // namespace
