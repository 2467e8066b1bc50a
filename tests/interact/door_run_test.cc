// The kit's run of a visit: the door's body between start-up and the quiet shutdown, the
// program's name and version where the kit shows them, a kit failure in the body trapped while
// the Door exists, the door's own failures left to its main.
#include "interact/door_run.h"

#include <stdexcept>
#include <string>

#include "doubles/fake_clock.h"
#include "output/screen_control.h"
#include "platform/process.h"
#include "runtime/runtime_fixture.h"

namespace {

const DoorProgram kWall{.name = "The Wall", .version = " v1.0"};

class DoorRunTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    std::vector<std::string> lines = DoorSysLines();
    WriteFile("door.sys", Joined(lines, 1, 52, "\r\n"));
    WriteConfig("door.cfg", "door.sys");
    ProcessSetCommandTail("door.cfg");
    if (SerialIsOpen()) SerialClose();
    SerialFakeTakeSent();
  }
  void TearDown() override {
    ProcessSetCommandTail("LOCAL");
    RuntimeTest::TearDown();
  }
  static bool ScreenHas(const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (ScreenRow(row).find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(DoorRunTest, TheBodyRunsOnTheStartedDoorAndItsReturnIsTheQuietShutdown) {
  std::string seenName;
  bool statusShowsProgram = false;
  const std::string before = ReadFile("door.sys");
  const int code = ExitCodeOf([&] {
    DoorRun(kWall, [&](Door& visit) {
      seenName = visit.session.caller.userName;
      EXPECT_TRUE(SerialIsOpen());
      EXPECT_EQ(visit.session.config.programName, "The Wall");
      ClearScreen(visit, 0);  // the status rows come with every clear, the program named on them
      statusShowsProgram = ScreenRow(24).find("The Wall v1.0") != std::string::npos ||
                           ScreenRow(25).find("The Wall v1.0") != std::string::npos;
    });
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seenName, "John Smith");
  EXPECT_TRUE(statusShowsProgram);
  EXPECT_FALSE(SerialIsOpen());
  EXPECT_FALSE(ScreenHas("Thank you for using"));  // quiet
  EXPECT_NE(ReadFile("door.sys"), before);         // written back: the minutes used
  EXPECT_EQ(SplitTextLines(ReadFile("door.sys")).size(), 52u);
  EXPECT_FALSE(FileExists("LINTEL.ERR"));
}

// A body that never clears the screen nor waits for a key still hands the board the time left
// as the visit ends, not as start-up found it.
TEST_F(DoorRunTest, TheDropFileGetsTheTimeLeftAsTheBodyEnds) {
  EXPECT_EQ(ExitCodeOf([] { DoorRun(kWall, [](Door&) { ClockAdvanceMs(10 * 60 * 1000); }); }), 0);
  const std::vector<std::string> lines = SplitTextLines(ReadFile("door.sys"));
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[18], "50");  // 60 minutes at the start, ten of them in the door
}

TEST_F(DoorRunTest, TheFarewellNamesTheProgramItWasGiven) {
  EXPECT_EQ(ExitCodeOf([] { DoorRun(kWall, [](Door& visit) { ShutDown(visit, Farewell::Yes); }); }), 0);
  EXPECT_TRUE(ScreenHas("Thank you for using The Wall"));
  EXPECT_NE(SerialFakeTakeSent().find("The Wall"), std::string::npos);
}

TEST_F(DoorRunTest, AKitFailureInTheBodyEndsInTheTrapAndTheDropFileIsLeftAsTheBoardWroteIt) {
  const std::string before = ReadFile("door.sys");
  EXPECT_EQ(ExitCodeOf([] { DoorRun(kWall, [](Door&) { FileReadBytes("missing.dat"); }); }), 0);
  EXPECT_TRUE(LogHas("Lintel: ERROR #  53 "));
  EXPECT_EQ(ReadFile("door.sys"), before);
  EXPECT_FALSE(SerialIsOpen());
}

TEST_F(DoorRunTest, TheDoorsOwnFailuresAreNotTheKitsToTrap) {
  // main gives the board 255 for them after releasing the line.
  EXPECT_THROW(DoorRun(kWall, [](Door&) { throw std::runtime_error("the door's own"); }), std::runtime_error);
  EXPECT_FALSE(FileExists("LINTEL.ERR"));
}

}  // namespace
