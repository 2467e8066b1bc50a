#include "runtime/startup.h"

#include <filesystem>

#include "dropfiles/numbers.h"
#include "platform/failure.h"
#include "runtime/error_trap.h"
#include "runtime/runtime_fixture.h"

namespace {

class StartUpTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    WriteFile("door.sys", Joined(DoorSysLines(), 1, 52, "\n"));
    WriteConfig("door.cfg", "door.sys");
  }
  // Start-up as main runs it: a kit failure goes to the trap. -1 when it returned.
  static int RunStartUp(const std::string& commandTail) {
    ProcessSetCommandTail(commandTail);
    return ExitCodeOf([] {
      try {
        StartUp();
      } catch (const DoorFailure& failure) {
        ErrorTrap(failure.number, failure.tag);
      }
    });
  }
  // Between the rows of a table: a fresh session, screen and line.
  static void Fresh() {
    session = DoorSession{};
    ScreenReset();
    if (SerialIsOpen()) SerialClose();
    CarrierWatchDisarm();
    std::filesystem::remove("LINTEL.ERR");
  }
  static std::string Screen() {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += ScreenRow(row) + "\n";
    return all;
  }
};

TEST_F(StartUpTest, CommandLineGivesInterruptLineLocalSwitchAndConfigPath) {
  setenv("IRQ", "5", 1);
  struct Case {
    const char* tail;
    int16_t comIrq;
    bool local;
  } cases[] = {
      {"door.cfg", 0, false},        {"door.cfg /7", 7, false},      {"door.cfg /%IRQ%", 5, false},
      {"door.cfg /IRQ5", 0, false},  {"door.cfg /10", 1, false},     {"   door.cfg   ", 0, false},
      {"door.cfg more words", 0, false}, {"door.cfg local", 0, true}, {"LoCaL", 0, true},
      {"localbbs.cfg", 0, true},     {"local /3", 3, true},
  };
  for (const Case& c : cases) {
    Fresh();
    EXPECT_EQ(RunStartUp(c.tail), -1) << c.tail;
    EXPECT_EQ(session.comIrq, c.comIrq) << c.tail;
    EXPECT_EQ(session.localMode, c.local ? 1 : 0) << c.tail;
    EXPECT_EQ(session.bbsName, c.local ? "Local" : "Test BBS") << c.tail;
    EXPECT_EQ(session.dropFileKind, c.local ? kKindNone : kKindDoorSys) << c.tail;
    EXPECT_EQ(SerialIsOpen(), !c.local) << c.tail;
    EXPECT_EQ(CarrierWatchArmed(), !c.local) << c.tail;
  }
}

TEST_F(StartUpTest, LocalSessionNeedsNoConfigurationFile) {
  std::filesystem::remove("door.cfg");
  EXPECT_EQ(RunStartUp("local"), -1);
  EXPECT_EQ(session.userName, "SysOp");
  EXPECT_EQ(session.userFirstName, "SysOp");
  EXPECT_EQ(session.minutesLeft, 999);
  EXPECT_EQ(session.timesOn, 1);
  EXPECT_EQ(session.comPort, 1);
  EXPECT_EQ(session.nodeNumber, 1);
  EXPECT_EQ(session.screenOn, -1);
  EXPECT_EQ(session.callStartText, "12:34");
  EXPECT_EQ(session.callStartMinute, 12 * 60 + 34);
  EXPECT_EQ(session.doorStartMinute, 12 * 60 + 34);
  EXPECT_EQ(session.lastActivitySecond, 12 * 3600 + 34 * 60 + 56);
  EXPECT_EQ(session.lastCallDate, "013193");
  EXPECT_EQ(session.baudText, "LOCAL");
  EXPECT_EQ(session.lockedBaudText, "LOCAL");
  EXPECT_EQ(session.ansiOn, -1);
  EXPECT_EQ(session.ansiDetected, -1);
  EXPECT_EQ(session.dropFilePath, "");
  EXPECT_EQ(session.sysopName, "");
  EXPECT_EQ(session.crlf, "\r\n");
  EXPECT_EQ(session.escChar, "\x1b");
  EXPECT_EQ(session.spaceChar, " ");
}

TEST_F(StartUpTest, RemoteDoorSysCallerGetsTheLineAndTheWatch) {
  EXPECT_EQ(RunStartUp("door.cfg"), -1);
  EXPECT_EQ(session.dropFilePath, "DOOR.SYS");
  EXPECT_EQ(session.sysopName, "Sam Sysop");
  EXPECT_EQ(session.userName, "John Smith");
  EXPECT_EQ(session.userFirstName, "John");
  EXPECT_EQ(session.localMode, 0);
  EXPECT_EQ(session.timeAdjust, 0);
  EXPECT_TRUE(SerialIsOpen());
  EXPECT_TRUE(CarrierWatchArmed());
  EXPECT_EQ(SerialFakeTakeSent(), "");  // the clear reached only the local screen
}

TEST_F(StartUpTest, CallerFieldsStartUpDerives) {
  struct Case {
    const char* line1;
    const char* line10;
    const char* firstName;
    int16_t localMode;
  } cases[] = {
      {"COM1:", "John Smith", "John", 0},
      {"COM1:", "Madonna", "", 0},  // no blank: the first name stays empty
      {"COM0:", "John Smith", "John", 1},  // a local logon at the board: the port is never opened
  };
  for (const Case& c : cases) {
    Fresh();
    std::vector<std::string> lines = DoorSysLines();
    lines[1] = c.line1;
    lines[10] = c.line10;
    WriteFile("door.sys", Joined(lines, 1, 52, "\r\n"));
    EXPECT_EQ(RunStartUp("door.cfg"), -1);
    EXPECT_EQ(session.userFirstName, c.firstName) << c.line10;
    EXPECT_EQ(session.localMode, c.localMode) << c.line1;
    EXPECT_EQ(SerialIsOpen(), c.localMode == 0) << c.line1;
    EXPECT_EQ(CarrierWatchArmed(), c.localMode == 0) << c.line1;
  }
}

TEST_F(StartUpTest, BlankCommandLineShowsTheNoConfigurationScreen) {
  int64_t start = ClockMonotonicMs();
  EXPECT_EQ(RunStartUp("    "), 0);
  EXPECT_EQ(ScreenRow(20).substr(19, 41), "No Configuration file has been specified!");
  EXPECT_EQ(ScreenGetCell(8, 20 + ScreenRow(8).substr(19).find('#')).attr, 0xCF);
  EXPECT_GE(ScreenBellCount(), 1);
  EXPECT_GE(ClockMonotonicMs() - start, 2900);
  EXPECT_FALSE(SerialIsOpen());
}

TEST_F(StartUpTest, ConfigurationFileFailuresAreTrapped) {
  struct Case {
    const char* name;
    const char* bytes;  // nullptr: no such file
    int16_t number;
  } cases[] = {{"door.cfg", nullptr, 53}, {"door.cfg", "door.sys\r\nTest BBS\r\nSam\r\n", 62}};
  for (const Case& c : cases) {
    std::filesystem::remove(c.name);
    if (c.bytes) WriteFile(c.name, c.bytes);
    ProcessSetCommandTail(c.name);
    try {
      StartUp();
      ADD_FAILURE() << "returned";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(failure.number, c.number);
      EXPECT_EQ(failure.tag, 10);
    }
  }
}

TEST_F(StartUpTest, DropFilePathExpandsTheFirstOfEachToken) {
  setenv("PCBDRIVE", "/Drive", 1);
  setenv("PCBDIR", "Node1/", 1);
  WriteConfig("door.cfg", "  %pcbdrive%%PCBDIR%x%PCBDRIVE%%PCBDIR%door.sys  ");
  EXPECT_EQ(RunStartUp("door.cfg"), 0);  // no such file: the trap ends it
  EXPECT_EQ(session.dropFilePath, "/DriveNode1/X%PCBDRIVE%%PCBDIR%DOOR.SYS");

  // Unset variables insert nothing; the inserted value keeps its case and the file is found.
  Fresh();
  unsetenv("PCBDRIVE");
  std::filesystem::create_directory("Node1");
  std::filesystem::rename("door.sys", "Node1/door.sys");
  WriteConfig("door.cfg", "%PCBDRIVE%%PCBDIR%door.sys");
  EXPECT_EQ(RunStartUp("door.cfg"), -1);
  EXPECT_EQ(session.dropFilePath, "Node1/DOOR.SYS");
  EXPECT_EQ(session.userName, "John Smith");
}

// Each family's reader is reached: it sets its kind first, and a missing file ends in the
// trap with the reader's tag.
TEST_F(StartUpTest, DispatchReachesTheReaderOfEveryFamily) {
  struct Case {
    const char* line1;
    int16_t kind;
    int16_t tag;  // 0: not checked
  } cases[] = {
      {"nodes/pcboard.sys", kKindPcboardSys, 50}, {"USERS.SYS", kKindUsersSys, 0},
      {"x/door.sys", kKindDoorSys, 30},           {"callinfo.bbs", kKindCallinfoBbs, 20},
      {"chain.txt", kKindChainTxt, 130},          {"dorinfo1.def", kKindDorinfoDef, 40},
      {"DORINFOa.DEF", kKindDorinfoDef, 40},      {"sfdoors.dat", kKindSfdoorsDat, 120},
      {"x/userinfo.dat", kKindDoorSys, 30},       {"gtuser.bbs", kKindGtuserBbs, 45},
      {"tribbs.sys", kKindTribbsSys, 73},
  };
  for (const Case& c : cases) {
    Fresh();
    WriteConfig("door.cfg", c.line1);
    EXPECT_EQ(RunStartUp("door.cfg"), 0) << c.line1;
    EXPECT_EQ(session.dropFileKind, c.kind) << c.line1;
    if (c.tag != 0) {
      EXPECT_TRUE(LogHas("#  53  in Line" + PrintedNumber(c.tag))) << c.line1;
    }
  }
}

TEST_F(StartUpTest, UnknownDropFileNameShowsTheThreeLines) {
  for (const char* line1 : {"door.txt", "", "DOOR.SYS.BAK"}) {
    Fresh();
    WriteConfig("door.cfg", line1);
    ScreenWriteAt(12, 1, "what the board left", 0x07);  // not cleared first
    int64_t start = ClockMonotonicMs();
    EXPECT_EQ(RunStartUp("door.cfg"), 0) << line1;
    std::string screen = Screen();
    EXPECT_NE(screen.find("what the board left"), std::string::npos);
    EXPECT_NE(screen.find("Configuration error!  You must specify the path to one of the following:"), std::string::npos);
    EXPECT_NE(screen.find("USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,"), std::string::npos);
    EXPECT_NE(screen.find("DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, or TRIBBS.SYS."), std::string::npos);
    EXPECT_GE(ClockMonotonicMs() - start, 2900);
    EXPECT_EQ(session.dropFileKind, kKindNone);
    EXPECT_FALSE(std::filesystem::exists("LINTEL.ERR"));
  }
}

TEST_F(StartUpTest, GtuserTakesPortAndNodeFromTheConfiguration) {
  struct Case {
    const char* extra;
    int16_t comPort;
    int16_t nodeNumber;
    const char* comPortText;
  } cases[] = {{"", 1, 1, ""}, {"3\r\n0\r\n", 3, 1, "3"}, {" 2\r\n7\r\n", 2, 7, " 2"}, {"-4\r\n", 1, 1, "-4"}};
  for (const Case& c : cases) {
    Fresh();
    WriteConfig("door.cfg", "gtuser.bbs", c.extra);
    EXPECT_EQ(RunStartUp("door.cfg"), 0);  // no GTUSER.BBS: the trap ends it after the port is set
    EXPECT_EQ(session.comPort, c.comPort) << c.extra;
    EXPECT_EQ(session.nodeNumber, c.nodeNumber) << c.extra;
    EXPECT_EQ(session.comPortText, c.comPortText) << c.extra;
  }
}

TEST_F(StartUpTest, UserinfoSessionReadsTheDoorSysBesideItFirst) {
  std::filesystem::create_directory("node1");
  std::filesystem::rename("door.sys", "node1/door.sys");
  WriteFile("node1/userinfo.dat", "Jane Doe\r\n19200\r\n\r\nY\r\nY\r\n13:10\r\n");
  WriteConfig("door.cfg", "node1/userinfo.dat");
  EXPECT_EQ(RunStartUp("door.cfg"), -1);
  EXPECT_EQ(session.dropFileKind, kKindUserinfoDat);
  EXPECT_EQ(session.dropFilePath, "NODE1/USERINFO.DAT");
  EXPECT_EQ(session.userName, "Jane Doe");
  EXPECT_EQ(session.comPort, 1);  // from the DOOR.SYS
  EXPECT_EQ(session.doorSysLinesRead, 52);
}

TEST_F(StartUpTest, OldDosIsRefusedThroughTheQuietShutdown) {
  ProcessFakeDosVersion(2, 11);
  std::string early;
  WaitFakeSchedule(ClockMonotonicMs() + 1000, [&] { early = Screen(); });
  EXPECT_EQ(RunStartUp("door.cfg"), 0);
  EXPECT_NE(early.find("This program requires the use of DOS 3.x and above!!"), std::string::npos);
  EXPECT_EQ(ScreenRow(20).substr(19, 27), "Error writing System File!!");
  EXPECT_EQ(session.dropFileKind, kKindNone);
  EXPECT_FALSE(SerialIsOpen());
}

}  // namespace
