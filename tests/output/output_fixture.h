#pragma once
// A caller on an open (in-memory) line with ANSI on, and the local screen on.
#include <string>

// failure.h first: the fixture's ExitCodeOf names DoorExit.
#include "door_fixture.h"
#include "doubles/fake_line.h"
#include "output/output_state.h"
#include "platform/failure.h"

class OutputTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    OutputReset();
    Output().callerOnLine = true;
    Output().screenOn = true;
    Output().ansiOn = true;
    Output().ansiDetected = true;
    SerialOpen(LineDescriptionOf(1));
    SerialFakeTakeSent();
  }
  void TearDown() override {
    OutputReset();
    DoorTest::TearDown();
  }
  static std::string Sent() { return SerialFakeTakeSent(); }
};

// Colour sequences as they reach the caller.
inline const std::string kReset = "\x1b[0m";
inline const std::string k7 = "\x1b[0;37;40m";
inline const std::string k12 = "\x1b[1;31;40m";
