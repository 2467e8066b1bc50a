#include "runtime/shutdown.h"

#include <algorithm>
#include <filesystem>

#include "dropfiles/door_sys.h"
#include "platform/failure.h"
#include "runtime/runtime_fixture.h"

namespace {

class ShutDownTest : public RuntimeTest {
 protected:
  // A remote DOOR.SYS caller with the line open, as start-up leaves it.
  void RemoteDoorSysCaller() {
    session = DoorSession{};
    WriteFile("door.sys", Joined(DoorSysLines(), 1, 52, "\r\n"));
    session.dropFilePath = "DOOR.SYS";
    ReadDoorSys();
    session.programName = "Quotar!";
    session.bbsName = "  Test BBS  ";
    session.screenOn = -1;
    session.timeRemaining = 33;
    SerialOpen(1, 0, 8, 'N', 0, true);
  }
  static std::string Screen() {
    std::string all;
    for (int row = 1; row <= 23; ++row) all += ScreenRow(row) + "\n";
    return all;
  }
  static std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(".")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ShutDownTest, FarewellModeThanksTheCallerAtBothEnds) {
  for (const char* mode : {"Y", "y"}) {
    RemoteDoorSysCaller();
    ScreenReset();
    EXPECT_EQ(ExitCodeOf([&] { ShutDown(mode); }), 0);
    EXPECT_NE(Screen().find("Thank you for using Quotar!"), std::string::npos) << mode;
    EXPECT_NE(Screen().find("Please wait while Test BBS reloads."), std::string::npos) << mode;
    std::string sent = SerialFakeTakeSent();
    EXPECT_NE(sent.find("Quotar!"), std::string::npos) << mode;
    EXPECT_NE(sent.find("reloads."), std::string::npos) << mode;
    EXPECT_FALSE(SerialIsOpen());
    EXPECT_NE(ReadFile("door.sys").find("\r\n33\r\n"), std::string::npos);
  }
}

// The watch stays armed through the farewell: a line gone while it is sent ends the door through
// the carrier loss, whose quiet shutdown still writes the drop file back.
TEST_F(ShutDownTest, CarrierLostDuringTheFarewellStillWritesBack) {
  RemoteDoorSysCaller();
  session.minutesLeft = 33;  // the carrier notice's clear recomputes the time left
  session.doorStartMinute = 12 * 60 + 34;
  CarrierWatchArm();
  SerialFakeHangUp();
  EXPECT_EQ(ExitCodeOf([] { ShutDown("Y"); }), 0);
  EXPECT_NE(ScreenRow(10).find("Carrier lost ... Loading"), std::string::npos);
  EXPECT_EQ(Screen().find("reloads."), std::string::npos);
  EXPECT_EQ(SplitTextLines(ReadFile("door.sys"))[19 - 1], "33");
  EXPECT_FALSE(SerialIsOpen());
}

TEST_F(ShutDownTest, QuietModeWritesBackAndReleasesTheLine) {
  for (const char* mode : {"N", "G", ""}) {
    RemoteDoorSysCaller();
    ScreenReset();
    EXPECT_EQ(ExitCodeOf([&] { ShutDown(mode); }), 0);
    EXPECT_EQ(Screen().find("Thank you"), std::string::npos) << mode;
    EXPECT_EQ(SerialFakeTakeSent(), "") << mode;
    EXPECT_FALSE(SerialIsOpen());
    std::vector<std::string> lines = SplitTextLines(ReadFile("door.sys"));
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[19 - 1], "33");
  }
}

TEST_F(ShutDownTest, LocalCommandLineReturnsToDosAndWritesNothing) {
  RemoteDoorSysCaller();
  const std::string before = ReadFile("door.sys");
  ProcessSetCommandTail("door.cfg local");
  EXPECT_EQ(ExitCodeOf([] { ShutDown("Y"); }), 0);
  EXPECT_NE(Screen().find("Returning you to DOS"), std::string::npos);
  EXPECT_EQ(Screen().find("Thank you"), std::string::npos);
  EXPECT_EQ(ReadFile("door.sys"), before);
}

TEST_F(ShutDownTest, ChainTxtAndGtuserSessionsWriteNoFile) {
  for (int16_t kind : {kKindChainTxt, kKindGtuserBbs}) {
    WriteFile("CHAIN.TXT", "x\r\n");
    session = DoorSession{};
    session.dropFileKind = kind;
    session.dropFilePath = "CHAIN.TXT";
    session.localMode = 1;
    EXPECT_EQ(ExitCodeOf([] { ShutDown("N"); }), 0);
    EXPECT_EQ(Files(), std::vector<std::string>{"CHAIN.TXT"});
    EXPECT_EQ(ReadFile("CHAIN.TXT"), "x\r\n");
  }
}

TEST_F(ShutDownTest, UserinfoSessionRewritesOnlyTheDoorSysBesideIt) {
  std::filesystem::create_directory("node1");
  WriteFile("node1/door.sys", Joined(DoorSysLines(), 1, 52, "\n"));
  WriteFile("node1/userinfo.dat", "John Smith\n");
  session.dropFilePath = "NODE1/DOOR.SYS";
  ReadDoorSys();
  session.dropFileKind = kKindUserinfoDat;
  session.dropFilePath = "NODE1/USERINFO.DAT";
  session.timeRemaining = 21;
  EXPECT_EQ(ExitCodeOf([] { ShutDown("N"); }), 0);
  EXPECT_EQ(session.dropFilePath, "NODE1/USERINFO.DAT");
  EXPECT_EQ(ReadFile("node1/userinfo.dat"), "John Smith\n");
  EXPECT_EQ(SplitTextLines(ReadFile("node1/door.sys"))[19 - 1], "21");
}

// Nothing was read (the old-DOS refusal comes here), so nothing can be written back.
TEST_F(ShutDownTest, NoDropFileShowsTheWriteErrorScreen) {
  for (int16_t kind : {int16_t{0}, int16_t{11}}) {
    session.dropFileKind = kind;
    int64_t start = ClockMonotonicMs();
    EXPECT_EQ(ExitCodeOf([] { ShutDown("N"); }), 0);
    EXPECT_EQ(ScreenRow(20).substr(19, 27), "Error writing System File!!");
    EXPECT_NE(ScreenRow(8).find('#'), std::string::npos);
    EXPECT_GE(ClockMonotonicMs() - start, 3900);
    EXPECT_TRUE(Files().empty());
  }
}

// A drop file whose speed made the session local is written back; the line was never opened.
TEST_F(ShutDownTest, LocalSessionFromADropFileStillWritesItBack) {
  std::vector<std::string> lines = DoorSysLines();
  lines[1] = "COM0:";
  WriteFile("DOOR.SYS", Joined(lines, 1, 52, "\r\n"));
  session.dropFilePath = "DOOR.SYS";
  ReadDoorSys();
  session.localMode = 1;
  session.timeRemaining = 5;
  EXPECT_EQ(ExitCodeOf([] { ShutDown("N"); }), 0);
  EXPECT_EQ(SplitTextLines(ReadFile("DOOR.SYS"))[19 - 1], "5");
  EXPECT_EQ(SplitTextLines(ReadFile("DOOR.SYS"))[0], "COM0:");
}

// A writer's failure goes to the error trap (through main); the rest of the shutdown is skipped.
TEST_F(ShutDownTest, WriterFailureTravelsToTheTrap) {
  RemoteDoorSysCaller();
  session.dropFilePath = "NO/SUCH/DIR/DOOR.SYS";
  try {
    ShutDown("N");
    ADD_FAILURE() << "returned";
  } catch (const DoorFailure& failure) {
    EXPECT_EQ(failure.tag, 30);
  } catch (const DoorExit&) {
    ADD_FAILURE() << "ended as if written";
  }
  EXPECT_TRUE(SerialIsOpen());
}

}  // namespace
