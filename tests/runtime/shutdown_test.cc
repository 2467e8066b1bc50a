#include <algorithm>
#include <filesystem>

#include "platform/clock.h"
#include "platform/failure.h"
#include "runtime/door.h"
#include "runtime/runtime_fixture.h"

namespace {

class ShutDownTest : public RuntimeTest {
 protected:
  // A remote DOOR.SYS caller with the line open, as start-up leaves it.
  void RemoteDoorSysCaller() {
    door = Door{};
    WriteFile("door.sys", Joined(DoorSysLines(), 1, 52, "\r\n"));
    ReadDrop(Family::DoorSys, "DOOR.SYS");
    door.session.config.programName = "Quotar!";
    door.session.config.bbsName = "  Test BBS  ";
    door.session.sysop.screenOn = true;
    door.session.time.timeRemaining = 33;
    SerialOpen(LineDescriptionOf(door.lines, 1));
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
  RemoteDoorSysCaller();
  ScreenReset();
  EXPECT_EQ(ExitCodeOf([this] { ShutDown(door, Farewell::Yes); }), 0);
  EXPECT_NE(Screen().find("Thank you for using Quotar!"), std::string::npos);
  EXPECT_NE(Screen().find("Please wait while Test BBS reloads."), std::string::npos);
  std::string sent = SerialFakeTakeSent();
  EXPECT_NE(sent.find("Quotar!"), std::string::npos);
  EXPECT_NE(sent.find("reloads."), std::string::npos);
  EXPECT_FALSE(SerialIsOpen());
  EXPECT_NE(ReadFile("door.sys").find("\r\n33\r\n"), std::string::npos);
}

// The watch stays armed through the farewell: a line gone while it is sent ends the door through
// the carrier loss, whose quiet shutdown still writes the drop file back.
TEST_F(ShutDownTest, CarrierLostDuringTheFarewellStillWritesBack) {
  RemoteDoorSysCaller();
  door.session.caller.minutesLeft = 33;  // the carrier notice's clear recomputes the time left
  door.session.time.doorStart = MinuteMark{ClockMonotonicMs(), 0};
  door.session.time.doorStartMinute = 12 * 60 + 34;
  CarrierWatchArm(door);
  SerialFakeHangUp();
  EXPECT_EQ(ExitCodeOf([this] { ShutDown(door, Farewell::Yes); }), 0);
  EXPECT_NE(ScreenRow(10).find("Carrier lost ... Loading"), std::string::npos);
  EXPECT_EQ(Screen().find("reloads."), std::string::npos);
  EXPECT_EQ(SplitTextLines(ReadFile("door.sys"))[19 - 1], "33");
  EXPECT_FALSE(SerialIsOpen());
}

TEST_F(ShutDownTest, QuietModeWritesBackAndReleasesTheLine) {
  RemoteDoorSysCaller();
  ScreenReset();
  EXPECT_EQ(ExitCodeOf([this] { ShutDown(door, Farewell::No); }), 0);
  EXPECT_EQ(Screen().find("Thank you"), std::string::npos);
  EXPECT_EQ(SerialFakeTakeSent(), "");
  EXPECT_FALSE(SerialIsOpen());
  std::vector<std::string> lines = SplitTextLines(ReadFile("door.sys"));
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[19 - 1], "33");
}

// What was switched while the door ran is kept in the records the file is written from: F9's
// local display on DOOR.SYS line 6, and the cursor positioning the door turned on for the caller
// on TRIBBS.SYS line 6.
TEST_F(ShutDownTest, TheSwitchesChangedDuringTheVisitGoBackIntoTheFile) {
  struct Case {
    const char* what;
    Family family;
    const char* name;
    std::string bytes;
    void (*change)(Door&);
    const char* line6;
  } cases[] = {
      {"F9 turned the local display off", Family::DoorSys, "DOOR.SYS", Joined(DoorSysLines(), 1, 52, "\r\n"),
       [](Door& d) { OutputSetScreenOn(d, false); }, "N"},
      {"cursor positioning on for the caller", Family::TribbsSys, "TRIBBS.SYS",
       "23\r\nJOHN DOE\r\nSECRET\r\n40\r\nN\r\nN\r\n55\r\n555-1234\r\nSPRINGFIELD, IL\r\n05/05/65\r\n2\r\n1\r\n"
       "28800\r\n38400\r\nY\r\nY\r\nTHE TRIBE BBS\r\nJANE SYSOP\r\n",
       [](Door& d) { d.session.caller.ansiDetected = true; }, "Y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    door = Door{};
    WriteFile(c.name, c.bytes);
    ReadDrop(c.family, c.name);
    c.change(door);
    EXPECT_EQ(ExitCodeOf([this] { ShutDown(door, Farewell::No); }), 0);
    EXPECT_EQ(SplitTextLines(ReadFile(c.name))[6 - 1], c.line6);
  }
}

TEST_F(ShutDownTest, LocalCommandLineReturnsToDosAndWritesNothing) {
  RemoteDoorSysCaller();
  const std::string before = ReadFile("door.sys");
  ProcessSetCommandTail("door.cfg local");
  EXPECT_EQ(ExitCodeOf([this] { ShutDown(door, Farewell::Yes); }), 0);
  EXPECT_NE(Screen().find("Returning you to DOS"), std::string::npos);
  EXPECT_EQ(Screen().find("Thank you"), std::string::npos);
  EXPECT_EQ(ReadFile("door.sys"), before);
}

// The letters LOCAL in the configuration's path are no local switch: the caller's file is written back.
TEST_F(ShutDownTest, LocalInsideAPathStillWritesBack) {
  for (const char* tail : {"/usr/local/etc/door.cfg", "node-local.cfg /3"}) {
    SCOPED_TRACE(tail);
    RemoteDoorSysCaller();
    ScreenReset();
    ProcessSetCommandTail(tail);
    EXPECT_EQ(ExitCodeOf([this] { ShutDown(door, Farewell::No); }), 0);
    EXPECT_EQ(Screen().find("Returning you to DOS"), std::string::npos);
    EXPECT_EQ(SplitTextLines(ReadFile("door.sys"))[19 - 1], "33");
  }
}

TEST_F(ShutDownTest, ChainTxtAndGtuserSessionsWriteNoFile) {
  for (Family family : {Family::ChainTxt, Family::GtuserBbs}) {
    WriteFile("CHAIN.TXT", "x\r\n");
    door = Door{};
    door.drop.family = family;
    door.drop.path = "CHAIN.TXT";
    door.session.caller.localMode = true;
    EXPECT_EQ(ExitCodeOf([this] { ShutDown(door, Farewell::No); }), 0);
    EXPECT_EQ(Files(), std::vector<std::string>{"CHAIN.TXT"});
    EXPECT_EQ(ReadFile("CHAIN.TXT"), "x\r\n");
  }
}

TEST_F(ShutDownTest, UserinfoSessionRewritesOnlyTheDoorSysBesideIt) {
  std::filesystem::create_directory("node1");
  WriteFile("node1/door.sys", Joined(DoorSysLines(), 1, 52, "\n"));
  const std::string userinfo = "John Smith\n38400\n\nY\nY\n12:05\n";
  WriteFile("node1/userinfo.dat", userinfo);
  ReadDrop(Family::UserinfoDat, "NODE1/USERINFO.DAT");
  door.session.time.timeRemaining = 21;
  EXPECT_EQ(ExitCodeOf([this] { ShutDown(door, Farewell::No); }), 0);
  EXPECT_EQ(door.drop.path, "NODE1/USERINFO.DAT");
  EXPECT_EQ(ReadFile("node1/userinfo.dat"), userinfo);
  EXPECT_EQ(SplitTextLines(ReadFile("node1/door.sys"))[19 - 1], "21");
}

// Nothing was read (a termination during a fatal start-up screen comes here), so nothing can be
// written back.
TEST_F(ShutDownTest, NoDropFileShowsTheWriteErrorScreen) {
  int64_t start = ClockMonotonicMs();
  EXPECT_EQ(ExitCodeOf([this] { ShutDown(door, Farewell::No); }), 0);
  EXPECT_EQ(ScreenRow(20).substr(19, 27), "Error writing System File!!");
  EXPECT_NE(ScreenRow(8).find('#'), std::string::npos);
  EXPECT_GE(ClockMonotonicMs() - start, 3900);
  EXPECT_TRUE(Files().empty());
}

// A drop file whose speed made the session local is written back; the line was never opened.
TEST_F(ShutDownTest, LocalSessionFromADropFileStillWritesItBack) {
  std::vector<std::string> lines = DoorSysLines();
  lines[1] = "COM0:";
  WriteFile("DOOR.SYS", Joined(lines, 1, 52, "\r\n"));
  ReadDrop(Family::DoorSys, "DOOR.SYS");
  door.session.caller.localMode = true;
  door.session.time.timeRemaining = 5;
  EXPECT_EQ(ExitCodeOf([this] { ShutDown(door, Farewell::No); }), 0);
  EXPECT_EQ(SplitTextLines(ReadFile("DOOR.SYS"))[19 - 1], "5");
  EXPECT_EQ(SplitTextLines(ReadFile("DOOR.SYS"))[0], "COM0:");
}

// A writer's failure goes to the error trap (through main) with its family's tag; the rest of
// the shutdown is skipped.
TEST_F(ShutDownTest, WriterFailureTravelsToTheTrap) {
  RemoteDoorSysCaller();
  door.drop.path = "NO/SUCH/DIR/DOOR.SYS";
  try {
    ShutDown(door, Farewell::No);
    ADD_FAILURE() << "returned";
  } catch (const DoorFailure& failure) {
    EXPECT_EQ(failure.tag, 30);
  } catch (const DoorExit&) {
    ADD_FAILURE() << "ended as if written";
  }
  EXPECT_TRUE(SerialIsOpen());
}

}  // namespace
