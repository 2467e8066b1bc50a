#pragma once
// A caller in the door for the interaction tests: ANSI on, the local screen on, the output at
// row 1, column 1, plenty of time left, the application's 240-second limit.
#include <functional>
#include <string>
#include <utility>

#include "door_fixture.h"
#include "dropfiles/families.h"
#include "interact/input_state.h"
#include "platform/clock.h"
#include "platform/failure.h"  // before the fixture, whose ExitCodeOf names DoorExit
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/wait.h"
#include "runtime/carrier_watch.h"
#include "runtime/door.h"

class InteractTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Fresh();
  }
  // Everything back to the fixture's start, for a table whose cases each need a fresh door.
  void Fresh() {
    ResetDoorDoubles();
    door = Door{};
    door.output.cursorRow = 1;
    door.output.cursorColumn = 1;
    Session& s = door.session;
    s.caller.ansiOn = true;
    s.caller.ansiDetected = true;
    s.sysop.screenOn = true;
    s.caller.localMode = true;
    s.caller.comPort = 1;
    s.caller.nodeNumber = 1;
    s.caller.baudText = "LOCAL";
    s.caller.userName = "SysOp";
    s.config.programName = "Quotar!";
    s.config.programVersion = " v3.20";
    s.caller.minutesLeft = 999;
    s.time.timeRemaining = 999;
    s.caller.timesOn = 1;
    s.caller.callStartText = "12:34";
    s.caller.callStartMinute = 754;
    s.time.doorStart = MinuteMarkNow();  // 12:34:56
    s.time.doorStartMinute = 754;
    s.config.inactivityTimeoutSeconds = 240;
    ScreenSetTextArea(1, 23);
  }
  // A caller on the (in-memory) line.
  void Remote() {
    door.session.caller.localMode = false;
    door.session.caller.baudText = "38400";
    SerialOpen(LineDescriptionOf(door.lines, 1));
    SerialFakeTakeSent();
  }
  // Text of a row between two columns, both included.
  static std::string Columns(int row, int first, int last) {
    return ScreenRow(row).substr(first - 1, last - first + 1);
  }
  // Whether any row of the local screen holds the text.
  static bool ScreenHas(const std::string& text) {
    for (int row = 1; row <= kScreenRows; ++row) {
      if (ScreenRow(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The caller's bytes without their ESC [ ... sequences.
  static std::string WithoutAnsi(const std::string& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
        i += 2;
        while (i < bytes.size() && !((bytes[i] >= 'A' && bytes[i] <= 'Z') || (bytes[i] >= 'a' && bytes[i] <= 'z'))) ++i;
        continue;
      }
      text += bytes[i];
    }
    return text;
  }
  // Runs action when the fake clock is ms past now.
  static void After(int64_t ms, std::function<void()> action) {
    WaitFakeSchedule(ClockMonotonicMs() + ms, std::move(action));
  }
  // The sysop types: each byte one key ('\r' Enter, 8 Backspace, 27 Esc).
  static void Press(const std::string& keys) { KeyboardFakeType(keys); }
  static void Press(Key key) { KeyboardFakePress(KeyEvent{key, 0}); }
  static void PressEsc() { KeyboardFakePress(KeyEvent{Key::Esc, 27}); }

  Door door;
};
