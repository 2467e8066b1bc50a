#pragma once
// A caller on an open (in-memory) line with ANSI on, and the local screen on: the records and
// the output state a run hands the output layer (screens).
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
    screens.session.caller.localMode = false;
    screens.session.sysop.screenOn = true;
    screens.session.caller.ansiOn = true;
    screens.session.caller.ansiDetected = true;
    SerialOpen(LineDescriptionOf(LineChoices{}, 1));
    SerialFakeTakeSent();
  }
  static std::string Sent() { return SerialFakeTakeSent(); }
  Screens screens;
};

// Colour sequences as they reach the caller.
inline const std::string kReset = "\x1b[0m";
inline const std::string k7 = "\x1b[0;37;40m";
inline const std::string k12 = "\x1b[1;31;40m";
