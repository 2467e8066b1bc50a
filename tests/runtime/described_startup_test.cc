// Start-up with a board's own drop file and the sysop's description of it.
#include <cstdlib>
#include <string>

#include "dropfiles/described.h"
#include "platform/failure.h"
#include "runtime/door.h"
#include "runtime/error_trap.h"
#include "runtime/runtime_fixture.h"

namespace {

class DescribedStartUpTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    unsetenv(kDropFormatSetting);
    WriteFile("info.fmt", "1 comport\n2 name\n3 minutes\n");
    WriteConfig("door.cfg", "INFO.BBS", "DOOR_DROPFILE_FORMAT=info.fmt\r\n");
  }
  // Start-up as main runs it: a kit failure goes to the trap. -1 when it returned.
  int RunStartUp() {
    ProcessSetCommandTail("door.cfg");
    return ExitCodeOf([this] {
      try {
        StartUp(door);
      } catch (const DoorFailure& failure) {
        ErrorTrap(failure);
      }
    });
  }
  static std::string Screen() {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += ScreenRow(row) + "\n";
    return all;
  }
};

// The caller is served on the port the file names, and the shutdown writes nothing back.
TEST_F(DescribedStartUpTest, AFileThatFitsServesTheCallerAndIsLeftAsItWas) {
  const std::string file = "COM1\r\nAlice Caller\r\n45\r\n";
  WriteFile("INFO.BBS", file);
  EXPECT_EQ(RunStartUp(), -1);
  EXPECT_EQ(door.drop.family, Family::Described);
  EXPECT_EQ(door.session.caller.userName, "Alice Caller");
  EXPECT_EQ(door.session.caller.userFirstName, "Alice");
  EXPECT_EQ(door.session.caller.minutesLeft, 45);
  EXPECT_FALSE(door.session.caller.localMode);
  EXPECT_TRUE(SerialIsOpen());
  EXPECT_EQ(ExitCodeOf([this] { ShutDown(door, Farewell::No); }), 0);
  EXPECT_EQ(ReadFile("INFO.BBS"), file);
}

// The sysop's screen and the log say what does not fit; the caller learns only that the door is
// not set up; the trap ends the door with nothing written back.
TEST_F(DescribedStartUpTest, AFileThatDoesNotFitIsShownAndLogged) {
  const std::string file = "COM1\r\nAlice Caller\r\nlots\r\n";
  WriteFile("INFO.BBS", file);
  const std::string message = "INFO.BBS does not fit its description info.fmt: line 3 (minutes) is not a whole number";
  std::string during;
  WaitFakeSchedule(ClockMonotonicMs() + 2500, [&] { during = Screen(); });
  EXPECT_EQ(RunStartUp(), 0);
  EXPECT_NE(during.find(message.substr(0, 80)), std::string::npos) << during;
  EXPECT_NE(SerialFakeTakeSent().find("Configuration error!  The drop file does not fit its description."),
            std::string::npos);
  EXPECT_EQ(ScreenRow(20).substr(19, 30), "Bad File Mode  Aborting.......");
  EXPECT_TRUE(LogHas("Lintel: NOTICE " + message + " ON ")) << ReadFile("LINTEL.ERR");
  EXPECT_TRUE(LogHas("Lintel: ERROR #  54  in Line 140  ON ")) << ReadFile("LINTEL.ERR");
  EXPECT_EQ(ReadFile("INFO.BBS"), file);
}

// A description that does not parse is told the same way, before the board's file is looked at.
TEST_F(DescribedStartUpTest, ADescriptionThatDoesNotParseIsShownAndLogged) {
  WriteFile("info.fmt", "1 comport\n2 name\n3 minutes please\n");
  EXPECT_EQ(RunStartUp(), 0);
  EXPECT_TRUE(LogHas("Lintel: NOTICE Drop-file description info.fmt: line 3: write a line number and a fact"))
      << ReadFile("LINTEL.ERR");
  EXPECT_TRUE(LogHas("#  54  in Line 140 "));
}

}  // namespace
