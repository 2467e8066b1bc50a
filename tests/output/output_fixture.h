#pragma once
// A caller on an open (in-memory) line with ANSI on, and the local screen on.
#include <string>

// failure.h first: the fixture's ExitCodeOf names DoorExit.
#include "platform/failure.h"
#include "door_fixture.h"
#include "platform/serial.h"

class OutputTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    session.localMode = 0;
    session.screenOn = -1;
    session.ansiOn = -1;
    session.ansiDetected = -1;
    session.escChar = "\x1b";
    session.crlf = "\r\n";
    session.spaceChar = " ";
    SerialOpen(1, 0, 8, 'N', 0, true);
    SerialFakeTakeSent();
  }
  static std::string Sent() { return SerialFakeTakeSent(); }
};

// Colour sequences as they reach the caller.
inline const std::string kReset = "\x1b[0m";
inline const std::string k7 = "\x1b[0;37;40m";
inline const std::string k12 = "\x1b[1;31;40m";
