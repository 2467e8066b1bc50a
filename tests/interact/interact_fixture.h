#pragma once
// A caller in the door for the interaction tests: ANSI on, the local screen on, the output at
// row 1, column 1, plenty of time left, the application's 240-second limit.
#include <functional>
#include <string>
#include <utility>

#include "platform/failure.h"  // before the fixture, whose ExitCodeOf names DoorExit
#include "door_fixture.h"
#include "dropfiles/door_session.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/wait.h"

class InteractTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    session.crlf = "\r\n";
    session.escChar = "\x1b";
    session.spaceChar = " ";
    session.ansiOn = -1;
    session.ansiDetected = -1;
    session.screenOn = -1;
    session.localMode = 1;
    session.comPort = 1;
    session.nodeNumber = 1;
    session.baudText = "LOCAL";
    session.userName = "SysOp";
    session.programName = "Quotar!";
    session.programVersion = " v3.20";
    session.minutesLeft = 999;
    session.timeRemaining = 999;
    session.timesOn = 1;
    session.callStartText = "12:34";
    session.callStartMinute = 754;
    session.doorStartMinute = 754;
    session.inactivityTimeoutSeconds = 240;
    session.cursorRow = 1;
    session.cursorColumn = 1;
    ScreenSetTextArea(1, 23);
  }
  // A caller on the (in-memory) line.
  void Remote() {
    session.localMode = 0;
    session.baudText = "38400";
    SerialOpen(1, 0, 8, 'N', 0, true);
    SerialFakeTakeSent();
  }
  static std::string Key(char scan) { return ExtendedKey(scan); }
  // Text of a row between two columns, both included.
  static std::string Columns(int row, int first, int last) { return ScreenRow(row).substr(first - 1, last - first + 1); }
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
  static void After(int64_t ms, std::function<void()> action) { WaitFakeSchedule(ClockMonotonicMs() + ms, std::move(action)); }
  static void Press(const std::string& keys) {
    for (char c : keys) KeyboardFakePress(std::string(1, c));
  }
};
