#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "platform/failure.h"
#include "platform/keyboard.h"
#include "platform/line_settings.h"
#include "runtime/door.h"
#include "runtime/error_trap.h"
#include "runtime/runtime_fixture.h"
#include "session/numbers.h"
#include "tests/board_files.h"
#include "tests/dropfiles/pcboard_fixture.h"

namespace {

class StartUpTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    WriteFile("door.sys", Joined(DoorSysLines(), 1, 52, "\n"));
    WriteConfig("door.cfg", "door.sys");
  }
  // Start-up as main runs it: a kit failure goes to the trap. -1 when it returned.
  int RunStartUp(const std::string& commandTail) {
    ProcessSetCommandTail(commandTail);
    return ExitCodeOf([this] {
      try {
        StartUp(door);
      } catch (const DoorFailure& failure) {
        ErrorTrap(failure);
      }
    });
  }
  // Between the rows of a table: a fresh door, screen, output state and line.
  void Fresh() {
    door = Door{};
    ScreenReset();
    if (SerialIsOpen()) SerialClose();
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
      {"door.cfg", 0, false},
      {"door.cfg /7", 7, false},
      {"door.cfg /%IRQ%", 5, false},
      {"door.cfg /IRQ5", 0, false},
      {"door.cfg /10", 1, false},
      {"   door.cfg   ", 0, false},
      {"door.cfg more words", 0, false},
      {"door.cfg local", 0, true},
      {"LoCaL", 0, true},
      {"local /3", 3, true},
  };
  for (const Case& c : cases) {
    Fresh();
    EXPECT_EQ(RunStartUp(c.tail), -1) << c.tail;
    EXPECT_EQ(door.session.config.comIrq, c.comIrq) << c.tail;
    EXPECT_EQ(door.session.caller.localMode, c.local) << c.tail;
    EXPECT_EQ(CallerOnLine(door), !c.local) << c.tail;
    EXPECT_EQ(door.session.config.bbsName, c.local ? "Local" : "Test BBS") << c.tail;
    EXPECT_EQ(door.drop.family, c.local ? Family::None : Family::DoorSys) << c.tail;
    EXPECT_EQ(SerialIsOpen(), !c.local) << c.tail;
    EXPECT_EQ(CarrierWatchArmed(door), !c.local) << c.tail;
  }
}

TEST_F(StartUpTest, LocalSessionNeedsNoConfigurationFile) {
  std::filesystem::remove("door.cfg");
  const int64_t start = ClockMonotonicMs();
  EXPECT_EQ(RunStartUp("local"), -1);
  const CallerFacts& caller = door.session.caller;
  EXPECT_EQ(caller.userName, "SysOp");
  EXPECT_EQ(caller.userFirstName, "SysOp");
  EXPECT_EQ(caller.minutesLeft, 999);
  EXPECT_EQ(caller.timesOn, 1);
  EXPECT_EQ(caller.comPort, 1);
  EXPECT_EQ(caller.nodeNumber, 1);
  EXPECT_TRUE(door.session.sysop.screenOn);
  EXPECT_EQ(caller.callStartText, "12:34");
  EXPECT_EQ(caller.callStartMinute, 12 * 60 + 34);
  EXPECT_EQ(door.session.time.doorStartMinute, 12 * 60 + 34);
  EXPECT_EQ(door.session.time.doorStart.monotonicMs, start);
  EXPECT_EQ(door.session.time.doorStart.secondOfMinute, 56);
  EXPECT_EQ(caller.lastCallDate, "013193");
  EXPECT_EQ(caller.baudText, "LOCAL");
  EXPECT_EQ(caller.lockedBaudText, "LOCAL");
  EXPECT_TRUE(caller.ansiOn);
  EXPECT_TRUE(caller.ansiDetected);
  EXPECT_EQ(door.session.config.dropFilePath, "");
  EXPECT_EQ(door.drop.path, "");
  EXPECT_EQ(door.session.config.sysopName, "");
  // The output layer takes the switches over: the local screen on, no caller on a line, colour
  // and cursor positioning.
  EXPECT_TRUE(door.session.sysop.screenOn);
  EXPECT_FALSE(CallerOnLine(door));
  EXPECT_TRUE(door.session.caller.ansiOn);
  EXPECT_TRUE(door.session.caller.ansiDetected);
}

TEST_F(StartUpTest, RemoteDoorSysCallerGetsTheLineAndTheWatch) {
  EXPECT_EQ(RunStartUp("door.cfg"), -1);
  EXPECT_EQ(door.session.config.dropFilePath, "door.sys");
  EXPECT_EQ(door.drop.path, "door.sys");
  EXPECT_EQ(door.session.config.sysopName, "Sam Sysop");
  EXPECT_EQ(door.session.caller.userName, "John Smith");
  EXPECT_EQ(door.session.caller.userFirstName, "John");
  EXPECT_FALSE(door.session.caller.localMode);
  EXPECT_EQ(door.session.time.timeAdjust, 0);
  // DOOR.SYS line 6 " Y" (the local screen on) and line 20 "GR" (colour), as the output layer reads them.
  EXPECT_TRUE(door.session.sysop.screenOn);
  EXPECT_TRUE(CallerOnLine(door));
  EXPECT_TRUE(door.session.caller.ansiOn);
  EXPECT_FALSE(door.session.caller.ansiDetected);
  EXPECT_TRUE(SerialIsOpen());
  EXPECT_TRUE(CarrierWatchArmed(door));
  EXPECT_EQ(SerialFakeTakeSent(), "");  // the clear reached only the local screen
  // Start-up hands down the first figures, which its clear draws; the time left it computes is
  // what a write-back before any input gives the board.
  EXPECT_GT(door.session.caller.minutesLeft, 0);
  EXPECT_EQ(door.session.time.timeRemaining, door.session.caller.minutesLeft);
  EXPECT_NE(ScreenRow(24).find("John Smith"), std::string::npos);
  EXPECT_NE(ScreenRow(25).find("HOME=Help"), std::string::npos);
}

// The paths are used as written: of two files whose names differ only in case, the one named is
// read, and so is the configuration file named on the command line.
TEST_F(StartUpTest, PathsAreTakenAsWritten) {
  std::vector<std::string> lines = DoorSysLines();
  lines[10] = "Other Caller";
  WriteFile("DOOR.SYS", Joined(lines, 1, 52, "\r\n"));
  WriteConfig("DOOR.CFG", "DOOR.SYS");
  EXPECT_EQ(RunStartUp("door.cfg"), -1);
  EXPECT_EQ(door.session.caller.userName, "John Smith");
  Fresh();
  EXPECT_EQ(RunStartUp("DOOR.CFG"), -1);
  EXPECT_EQ(door.session.caller.userName, "Other Caller");
}

TEST_F(StartUpTest, CallerFieldsStartUpDerives) {
  struct Case {
    const char* line1;
    const char* line10;
    const char* firstName;
    bool localMode;
  } cases[] = {
      {"COM1:", "John Smith", "John", false},
      {"COM1:", "Madonna", "", false},        // no blank: the first name stays empty
      {"COM0:", "John Smith", "John", true},  // a local logon at the board: the port is never opened
  };
  for (const Case& c : cases) {
    Fresh();
    std::vector<std::string> lines = DoorSysLines();
    lines[1] = c.line1;
    lines[10] = c.line10;
    WriteFile("door.sys", Joined(lines, 1, 52, "\r\n"));
    EXPECT_EQ(RunStartUp("door.cfg"), -1);
    EXPECT_EQ(door.session.caller.userFirstName, c.firstName) << c.line10;
    EXPECT_EQ(door.session.caller.localMode, c.localMode) << c.line1;
    EXPECT_EQ(CallerOnLine(door), !c.localMode) << c.line1;
    EXPECT_EQ(SerialIsOpen(), !c.localMode) << c.line1;
    EXPECT_EQ(CarrierWatchArmed(door), !c.localMode) << c.line1;
  }
}

// A local session with no key source (DOOR_CONSOLE=none, nothing installed) and no caller's line
// would sit out the inactivity limit drawing nowhere: it ends at once, said on standard error and
// in the log, with the clock unmoved and no line opened.
TEST_F(StartUpTest, ALocalSessionNobodyCanReachEndsAtOnce) {
  for (const char* line1 : {"LOCAL", "COM0:"}) {
    Fresh();
    KeyboardInstall(nullptr);
    std::string commandLine = "door.cfg";
    if (std::string(line1) == "LOCAL") {
      commandLine = "local";
    } else {
      std::vector<std::string> lines = DoorSysLines();
      lines[1] = line1;
      WriteFile("door.sys", Joined(lines, 1, 52, "\r\n"));
    }
    const int64_t start = ClockMonotonicMs();
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunStartUp(commandLine), 0) << line1;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("nobody to serve"), std::string::npos) << line1;
    EXPECT_NE(ReadFile("LINTEL.ERR").find("NOTICE"), std::string::npos) << line1;
    EXPECT_NE(ReadFile("LINTEL.ERR").find("nobody to serve"), std::string::npos) << line1;
    EXPECT_EQ(ClockMonotonicMs() - start, 0) << line1;
    EXPECT_FALSE(SerialIsOpen()) << line1;
  }
}

// With no terminal to draw on (here DOOR_CONSOLE=none) the screen is said on standard error at
// once rather than shown for three seconds to nobody.
TEST_F(StartUpTest, BlankCommandLineShowsTheNoConfigurationScreen) {
  int64_t start = ClockMonotonicMs();
  testing::internal::CaptureStderr();
  EXPECT_EQ(RunStartUp("    "), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "quotar: No Configuration file has been specified!\n");
  EXPECT_EQ(ScreenRow(20).substr(19, 41), "No Configuration file has been specified!");
  EXPECT_EQ(ScreenGetCell(8, 20 + ScreenRow(8).substr(19).find('#')).attr, 0xCF);
  EXPECT_GE(ScreenBellCount(), 1);
  EXPECT_EQ(ClockMonotonicMs() - start, 0);
  EXPECT_FALSE(SerialIsOpen());
}

TEST_F(StartUpTest, ConfigurationFileFailuresAreTrapped) {
  struct Case {
    const char* name;
    const char* bytes;  // nullptr: no such file
    DoorError error;
  } cases[] = {{"door.cfg", nullptr, DoorError::FileNotFound},
               {"door.cfg", "door.sys\r\nTest BBS\r\nSam\r\n", DoorError::InputPastEnd}};
  // A board name of 20 000 bytes: not a configuration file but something put in its place.
  const std::string huge = "door.sys\r\n" + std::string(20000, 'B') + "\r\nSam\r\nSysop\r\n";
  for (const Case& c : cases) {
    std::filesystem::remove(c.name);
    if (c.bytes) WriteFile(c.name, c.bytes);
    ProcessSetCommandTail(c.name);
    try {
      StartUp(door);
      ADD_FAILURE() << "returned";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(failure.error, c.error);
      EXPECT_EQ(failure.tag, 10);
    }
  }
  WriteFile("door.cfg", huge);
  ProcessSetCommandTail("door.cfg");
  try {
    StartUp(door);
    ADD_FAILURE() << "returned";
  } catch (const DoorFailure& failure) {
    EXPECT_EQ(failure.error, DoorError::MalformedFile);
    EXPECT_EQ(failure.tag, 10);
  }
}

TEST_F(StartUpTest, DropFilePathExpandsTheFirstOfEachToken) {
  setenv("PCBDRIVE", "/Drive", 1);
  setenv("PCBDIR", "Node1/", 1);
  WriteConfig("door.cfg", "  %pcbdrive%%PCBDIR%x%PCBDRIVE%%PCBDIR%door.sys  ");
  EXPECT_EQ(RunStartUp("door.cfg"), 0);  // no such file: the trap ends it
  EXPECT_EQ(door.session.config.dropFilePath, "/DriveNode1/x%PCBDRIVE%%PCBDIR%door.sys");

  // Unset variables insert nothing; the inserted value keeps its case and the file is found.
  Fresh();
  unsetenv("PCBDRIVE");
  std::filesystem::create_directory("Node1");
  std::filesystem::rename("door.sys", "Node1/door.sys");
  WriteConfig("door.cfg", "%PCBDRIVE%%PCBDIR%door.sys");
  EXPECT_EQ(RunStartUp("door.cfg"), -1);
  EXPECT_EQ(door.session.config.dropFilePath, "Node1/door.sys");
  EXPECT_EQ(door.session.caller.userName, "John Smith");
}

// Each family's reader is reached: the family is set first, and a missing file ends in the
// trap with the reader's tag (USERINFO.DAT's is its DOOR.SYS's, read first).
TEST_F(StartUpTest, DispatchReachesTheReaderOfEveryFamily) {
  struct Case {
    const char* line1;
    Family family;
    int16_t tag;  // 0: not checked
  } cases[] = {
      {"nodes/pcboard.sys", Family::PcboardSys, 50}, {"USERS.SYS", Family::UsersSys, 0},
      {"x/door.sys", Family::DoorSys, 30},           {"callinfo.bbs", Family::CallinfoBbs, 20},
      {"chain.txt", Family::ChainTxt, 130},          {"dorinfo1.def", Family::DorinfoDef, 40},
      {"DORINFOa.DEF", Family::DorinfoDef, 40},      {"sfdoors.dat", Family::SfdoorsDat, 120},
      {"x/userinfo.dat", Family::UserinfoDat, 30},   {"gtuser.bbs", Family::GtuserBbs, 45},
      {"tribbs.sys", Family::TribbsSys, 73},         {"node1/door32.sys", Family::Door32Sys, 32},
      {"DORINFO10.DEF", Family::DorinfoDef, 40},
  };
  for (const Case& c : cases) {
    Fresh();
    WriteConfig("door.cfg", c.line1);
    EXPECT_EQ(RunStartUp("door.cfg"), 0) << c.line1;
    EXPECT_EQ(door.drop.family, c.family) << c.line1;
    if (c.tag != 0) {
      EXPECT_TRUE(LogHas("#  53  in Line" + PrintedNumber(c.tag))) << c.line1;
    }
  }
}

// LOCAL is the sysop's word, never letters inside a path: a configuration under /usr/local or a
// folder named node-local serves the caller on the line like any other.
TEST_F(StartUpTest, OnlyLocalAsAWordOfItsOwnMakesALocalSession) {
  std::filesystem::create_directories("usr/local/etc");
  std::filesystem::create_directories("node-local");
  std::filesystem::create_directories("localbbs");
  for (const char* config : {"usr/local/etc/door.cfg", "node-local/door.cfg", "localbbs/door.cfg"})
    WriteConfig(config, "door.sys");
  struct Case {
    const char* tail;
    bool local;
  } cases[] = {
      {"usr/local/etc/door.cfg", false}, {"node-local/door.cfg", false}, {"localbbs/door.cfg", false},
      {"door.cfg locals", false},        {"door.cfg\tLocal", true},      {"localbbs/door.cfg /3 lOcAl", true},
  };
  for (const Case& c : cases) {
    Fresh();
    EXPECT_EQ(RunStartUp(c.tail), -1) << c.tail;
    EXPECT_EQ(door.session.caller.localMode, c.local) << c.tail;
    EXPECT_EQ(door.session.config.localCommand, c.local) << c.tail;
    EXPECT_EQ(door.session.caller.userName, c.local ? "SysOp" : "John Smith") << c.tail;
    EXPECT_EQ(SerialIsOpen(), !c.local) << c.tail;
  }
}

// A drop file of no known family: the three lines on the sysop's screen (not cleared first) and
// on the caller's, then the trap logs it as a bad file name in the configuration's line.
TEST_F(StartUpTest, UnknownDropFileNameIsShownAtBothEndsAndLogged) {
  for (const char* line1 : {"door.txt", "", "DOOR.SYS.BAK"}) {
    SCOPED_TRACE(line1);
    Fresh();
    WriteConfig("door.cfg", line1);
    ScreenWriteAt(12, 1, "what the board left", 0x07);
    std::string during;
    int64_t start = ClockMonotonicMs();
    WaitFakeSchedule(start + 2500, [&] { during = Screen(); });
    EXPECT_EQ(RunStartUp("door.cfg"), 0);
    const std::string kLines[] = {"Configuration error!  You must specify the path to one of the following:",
                                  "USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,",
                                  "DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, TRIBBS.SYS, or DOOR32.SYS."};
    EXPECT_NE(during.find("what the board left"), std::string::npos);
    const std::string sent = SerialFakeTakeSent();
    for (const std::string& text : kLines) {
      EXPECT_NE(during.find(text), std::string::npos) << text;
      EXPECT_NE(sent.find("\r\n" + text + "\r\n"), std::string::npos) << text;
    }
    EXPECT_GE(ClockMonotonicMs() - start, 2900 + 2000);  // the notice's 3 s, then the trap's 2 s
    EXPECT_EQ(ScreenRow(20).substr(19, 30), "Bad file name  Aborting.......");
    EXPECT_EQ(door.drop.family, Family::None);
    EXPECT_TRUE(LogHas("Lintel: ERROR #  64  in Line 10  ON ")) << ReadFile("LINTEL.ERR");
    EXPECT_FALSE(SerialIsOpen());
  }
}

// A line that cannot be opened leaves the caller untold; the sysop's screen and the log still tell.
TEST_F(StartUpTest, UnknownDropFileWithoutALineIsStillLogged) {
  SerialUseReal();
  setenv("DOOR_COM1", "/nonexistent/ttyS9", 1);
  WriteConfig("door.cfg", "door.txt");
  EXPECT_EQ(RunStartUp("door.cfg"), 0);
  EXPECT_TRUE(LogHas("#  64  in Line 10 "));
  EXPECT_FALSE(SerialIsOpen());
}

// A board's socket server port on the command line reaches the setting through {1}..{9}.
TEST_F(StartUpTest, SettingPlaceholdersTakeTheWordsAfterTheConfigurationPath) {
  setenv("DOOR_COM1", "tcp:127.0.0.1:{1}", 1);
  setenv("DOOR_COM2", "/dev/ttyS1", 1);
  setenv("DOOR_COM3", "tcp:{2}:{1}{9}", 1);
  EXPECT_EQ(RunStartUp("door.cfg 4711 Host.Example"), -1);
  EXPECT_EQ(LineSettingOf(door.lines, 1), "tcp:127.0.0.1:4711");
  EXPECT_EQ(LineSettingOf(door.lines, 2), "/dev/ttyS1");
  EXPECT_EQ(LineSettingOf(door.lines, 3), "tcp:Host.Example:4711");
  EXPECT_TRUE(LineSettingIsStdio(door.lines, 4));
  // The next start-up fills them from its own command line.
  Fresh();
  EXPECT_EQ(RunStartUp("door.cfg 2323"), -1);
  EXPECT_EQ(LineSettingOf(door.lines, 1), "tcp:127.0.0.1:2323");
  EXPECT_EQ(LineSettingOf(door.lines, 3), "tcp::2323");
}

// The line settings may stand in the configuration file after its fourth line, in place of the
// environment's, so that a board that sets no environment for its doors needs no wrapper.
TEST_F(StartUpTest, TheConfigurationFileMayHoldTheLineSettings) {
  setenv("DOOR_COM1", "/dev/ttyS0", 1);
  setenv("DOOR_CHARSET", "cp437", 1);
  WriteConfig("door.cfg", "door.sys",
              " DOOR_COM1 = tcp:127.0.0.1:{1}\r\ndoor_charset=utf8\r\nDOOR_COM1_TELNET=1\r\nNOT_OURS=x\r\n");
  EXPECT_EQ(RunStartUp("door.cfg 4711"), -1);
  EXPECT_EQ(LineSettingOf(door.lines, 1), "tcp:127.0.0.1:4711");
  EXPECT_EQ(LineCharsetOf(door.lines), LineCharset::Utf8);
  EXPECT_EQ(LineTelnetOf(door.lines, 1), LineTelnet::First);
  EXPECT_TRUE(SerialIsOpen());
  // The next run's file holds none: the environment's again.
  Fresh();
  WriteConfig("door.cfg", "door.sys");
  EXPECT_EQ(RunStartUp("door.cfg 4711"), -1);
  EXPECT_EQ(LineSettingOf(door.lines, 1), "/dev/ttyS0");
  EXPECT_EQ(LineCharsetOf(door.lines), LineCharset::Cp437);
}

// DOOR32.SYS: the handle is the caller's line when it is what the comm type says (telnet on a
// socket); otherwise the caller is on DOOR_COM1's line. Either way the log gets a notice, and
// the console stays off standard input/output only when the caller is there.
TEST_F(StartUpTest, Door32HandleOrTheFallbackLine) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const std::string socketHandle = std::to_string(pair[0]);
  struct Case {
    std::string commType, handle;
    const char* setting;  // DOOR_COM1; nullptr: unset
    std::string line;     // LineSettingOf(door.lines, 1) after start-up
    std::string notice;
  } cases[] = {
      {"2", socketHandle, nullptr, "fd:" + socketHandle,
       "handle " + socketHandle + " is a socket: the caller is on it"},
      {"2", "-1", nullptr, "", "handle -1: no handle: the caller is on DOOR_COM1 (stdio)"},
      {"2", "-1", "tcp:127.0.0.1:{1}", "tcp:127.0.0.1:4711",
       "no handle: the caller is on DOOR_COM1 (tcp:127.0.0.1:{1})"},
      {"1", socketHandle, nullptr, "", "is a socket, not a terminal: the caller is on DOOR_COM1 (stdio)"},
      // Comm type 0 is a caller on standard input/output (Synchronet, WWIV), never a local session.
      {"0", socketHandle, nullptr, "", "handle " + socketHandle + ": no handle: the caller is on DOOR_COM1 (stdio)"},
      {"0", "-1", nullptr, "", "handle -1: no handle: the caller is on DOOR_COM1 (stdio)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commType + " " + c.handle);
    Fresh();
    unsetenv("DOOR_COM1");
    if (c.setting) setenv("DOOR_COM1", c.setting, 1);
    WriteFile("door32.sys", c.commType + "\n" + c.handle + "\n38400\nBBS\n5\nBob Jones\nbob\n20\n60\n1\n2\n");
    WriteConfig("door.cfg", "door32.sys");
    EXPECT_EQ(RunStartUp("door.cfg 4711"), -1);
    EXPECT_EQ(door.drop.family, Family::Door32Sys);
    EXPECT_EQ(door.session.caller.userName, "Bob Jones");
    EXPECT_EQ(LineSettingOf(door.lines, 1), c.line);
    EXPECT_FALSE(door.session.caller.localMode);
    EXPECT_TRUE(CallerOnLine(door));
    EXPECT_TRUE(SerialIsOpen());
    EXPECT_TRUE(LogHas("Lintel: NOTICE DOOR32.SYS comm type " + c.commType + " ")) << ReadFile("LINTEL.ERR");
    EXPECT_TRUE(LogHas(c.notice)) << ReadFile("LINTEL.ERR");
    EXPECT_FALSE(LogHas("ERROR"));
  }
  close(pair[0]);
  close(pair[1]);
}

// The DOOR32.SYS files real boards write: each is a remote caller on the line the door is given,
// Synchronet's and WWIV's comm type 0 included; none reads as a local session.
TEST_F(StartUpTest, RealBoardsDoor32FilesAreCallersOnTheirLine) {
  struct Case {
    const char* board;
    std::string_view bytes;
    const char* userName;
    const char* notice;
  } cases[] = {
      {"Synchronet, stdio", kSynchronetStdioDoor32Sys, "Jane Q Tester", "comm type 0 handle -1: no handle"},
      // The board's own socket is descriptor 17 in the door it starts, not in this test.
      {"Synchronet, socket", kSynchronetSocketDoor32Sys, "Jane Q Tester", "comm type 2 handle 17"},
      {"WWIV", kWwivDoor32Sys, "Jane Sysop", "comm type 0 handle 4: no handle"},
      {"ENiGMA", kEnigmaDoor32Sys, "Alice Caller", "comm type 2 handle -1: no handle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    Fresh();
    WriteFile("door32.sys", std::string(c.bytes));
    WriteConfig("door.cfg", "door32.sys");
    EXPECT_EQ(RunStartUp("door.cfg"), -1);
    EXPECT_EQ(door.session.caller.userName, c.userName);
    EXPECT_FALSE(door.session.caller.localMode);
    EXPECT_TRUE(CallerOnLine(door));
    EXPECT_TRUE(SerialIsOpen());
    EXPECT_TRUE(LogHas(c.notice)) << ReadFile("LINTEL.ERR");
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
    EXPECT_EQ(door.session.caller.comPort, c.comPort) << c.extra;
    EXPECT_EQ(door.session.caller.nodeNumber, c.nodeNumber) << c.extra;
    EXPECT_EQ(door.session.caller.comPortText, c.comPortText) << c.extra;
  }
}

TEST_F(StartUpTest, UserinfoSessionReadsTheDoorSysBesideItFirst) {
  std::filesystem::create_directory("node1");
  std::filesystem::rename("door.sys", "node1/door.sys");
  WriteFile("node1/userinfo.dat", "Jane Doe\r\n19200\r\n\r\nY\r\nY\r\n13:10\r\n");
  WriteConfig("door.cfg", "node1/userinfo.dat");
  EXPECT_EQ(RunStartUp("door.cfg"), -1);
  EXPECT_EQ(door.drop.family, Family::UserinfoDat);
  EXPECT_EQ(door.drop.path, "node1/userinfo.dat");
  EXPECT_EQ(door.session.config.dropFilePath, "node1/userinfo.dat");
  EXPECT_EQ(door.session.caller.userName, "Jane Doe");
  EXPECT_EQ(door.session.caller.comPort, 1);  // from the DOOR.SYS
  EXPECT_EQ(std::get<DoorSysCarried>(door.drop.carried).linesRead, 52);
}

// The drop file the configuration names is not there: a notice, then the trap with the reader's
// tag; nothing is made where there was no file.
TEST_F(StartUpTest, MissingDropFileShowsTheNoticeThenEndsInTheErrorTrap) {
  std::filesystem::remove("door.sys");
  std::string notice;
  uint8_t noticeAttr = 0;
  WaitFakeSchedule(ClockMonotonicMs() + 1000, [&] {
    notice = ScreenRow(19);
    noticeAttr = ScreenGetCell(19, 20).attr;
  });
  EXPECT_EQ(RunStartUp("door.cfg"), 0);
  EXPECT_EQ(notice.substr(19, 27), "Error reading System File!!");
  EXPECT_EQ(noticeAttr, 0x0C);  // light red on black
  EXPECT_EQ(ScreenRow(20).substr(19, 31), "File not found  Aborting.......");
  EXPECT_TRUE(LogHas("Lintel: ERROR #  53  in Line 30  ON "));
  EXPECT_FALSE(std::filesystem::exists("DOOR.SYS"));
  EXPECT_FALSE(std::filesystem::exists("door.sys"));
}

TEST_F(StartUpTest, AKeyEndsTheNoticeWaitEarly) {
  std::filesystem::remove("door.sys");
  KeyboardFakeType(" ");
  int64_t start = ClockMonotonicMs();
  EXPECT_EQ(RunStartUp("door.cfg"), 0);
  // The notice's 3 s were cut short; the trap's own 2 s wait is all that is left.
  EXPECT_LT(ClockMonotonicMs() - start, 2500);
  EXPECT_TRUE(LogHas(" 53  in Line 30 "));
}

// The board hanging up while the notice shows must not make a shutdown write back a file: not a
// DOOR.SYS out of nothing, nor the DOOR.SYS read beside a USERINFO.DAT that is missing. The trap
// still logs the failure.
TEST_F(StartUpTest, HangUpDuringTheNoticeWritesNothing) {
  std::filesystem::create_directory("node1");
  const std::string doorSys = Joined(DoorSysLines(), 1, 52, "\n");
  WriteFile("node1/door.sys", doorSys);
  struct Case {
    const char* line1;
    const char* logged;
  } cases[] = {{"none/door.sys", "#  53  in Line 30 "}, {"node1/userinfo.dat", "#  53  in Line 75 "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1);
    Fresh();
    SignalsReset();
    WriteConfig("door.cfg", c.line1);
    SerialOpen(LineDescriptionOf(door.lines, 1));
    CarrierWatchArm(door);
    WaitFakeSchedule(ClockMonotonicMs() + 500, [] { SignalFakeRaise(SIGHUP); });
    WaitFakeSchedule(ClockMonotonicMs() + 600, [] { SerialFakeHangUp(); });
    EXPECT_EQ(RunStartUp("door.cfg"), 0);
    EXPECT_FALSE(std::filesystem::exists("none"));
    EXPECT_EQ(ReadFile("node1/door.sys"), doorSys);
    EXPECT_TRUE(LogHas(c.logged));
    EXPECT_FALSE(SerialIsOpen());
  }
}

// USERS.SYS needs the PCBOARD.SYS beside it; missing or short, it ends the door with a notice,
// exit code 0 and no file made or changed.
TEST_F(StartUpTest, UsersSysWithoutReadablePcboardSysEndsWithNotice) {
  const std::string usersSys(300, 'u');
  for (bool present : {false, true}) {
    SCOPED_TRACE(present);
    Fresh();
    std::filesystem::remove("pcboard.sys");
    if (present) WriteFile("pcboard.sys", std::string(100, 'p'));
    WriteFile("users.sys", usersSys);
    WriteConfig("door.cfg", "users.sys");
    int64_t start = ClockMonotonicMs();
    EXPECT_EQ(RunStartUp("door.cfg"), 0);
    int64_t waited = ClockMonotonicMs() - start;
    EXPECT_GE(waited, 3900) << "four seconds";
    EXPECT_LT(waited, 4100);
    EXPECT_NE(ScreenRow(1).find("Error reading PCBOARD.SYS"), std::string::npos);
    EXPECT_EQ(ScreenBellCount(), 1);
    EXPECT_EQ(std::filesystem::exists("pcboard.sys"), present);
    EXPECT_FALSE(std::filesystem::exists("PCBOARD.SYS"));
    if (present) {
      EXPECT_EQ(ReadFile("pcboard.sys"), std::string(100, 'p'));
    }
    EXPECT_EQ(ReadFile("users.sys"), usersSys);
    EXPECT_FALSE(std::filesystem::exists("LINTEL.ERR"));
  }
}

// The board hangs up during the notice: the door ends without a shutdown, which would write back
// the files it never read.
TEST_F(StartUpTest, UsersSysNoticeEndsOnHangUpWritingNothing) {
  const std::string usersSys(300, 'u');
  WriteFile("users.sys", usersSys);
  WriteConfig("door.cfg", "users.sys");
  int64_t start = ClockMonotonicMs();
  WaitFakeSchedule(start + 1000, [] { SignalFakeRaise(SIGHUP); });
  EXPECT_EQ(RunStartUp("door.cfg"), 0);
  EXPECT_LT(ClockMonotonicMs() - start, 2000);
  EXPECT_FALSE(std::filesystem::exists("pcboard.sys"));
  EXPECT_EQ(ReadFile("users.sys"), usersSys);
}

// A PCBOARD.SYS with no connect speed: the board ran the door with no caller. It ends at once,
// showing, logging and writing nothing.
TEST_F(StartUpTest, PcboardSysWithoutASpeedEndsAtOnce) {
  std::string pcboardSys = pcb_fixture::PcboardSysRemote();
  pcb_fixture::Put(pcboardSys, 18, "     ");
  WriteFile("pcboard.sys", pcboardSys);
  WriteConfig("door.cfg", "pcboard.sys");
  ScreenWriteAt(12, 1, "what the board left", 0x07);
  int64_t start = ClockMonotonicMs();
  EXPECT_EQ(RunStartUp("door.cfg"), 0);
  EXPECT_EQ(ClockMonotonicMs(), start);
  EXPECT_EQ(ScreenRow(12).substr(0, 19), "what the board left");
  EXPECT_EQ(ScreenBellCount(), 0);
  EXPECT_EQ(ReadFile("pcboard.sys"), pcboardSys);
  EXPECT_FALSE(std::filesystem::exists("LINTEL.ERR"));
  EXPECT_FALSE(SerialIsOpen());
}

// A reader's failure reaches the trap with its family's tag: a PCBOARD.SYS shorter than its
// record is logged in line 50, the family's, not in line 0.
TEST_F(StartUpTest, AReadersFailureIsLoggedWithItsFamilysTag) {
  const std::string shortFile(100, ' ');
  WriteFile("pcboard.sys", shortFile);
  WriteConfig("door.cfg", "pcboard.sys");
  EXPECT_EQ(RunStartUp("door.cfg"), 0);
  EXPECT_TRUE(LogHas("#  62  in Line 50 ")) << ReadFile("LINTEL.ERR");
  EXPECT_EQ(ReadFile("pcboard.sys"), shortFile);
}

}  // namespace
