#include "runtime/line_choice.h"

#include <filesystem>

#include "runtime/command_line.h"
#include "runtime/error_trap.h"
#include "runtime/runtime_fixture.h"

namespace {

class LineChoiceTest : public RuntimeTest {};

// Blanks and tabs separate words, and the whole word must match: a path containing "local" or a
// trailing colon does not count. Both functions are asked because they must give the same answer.
TEST(CommandLineTest, LocalIsAWordOfItsOwnInAnyCase) {
  struct Case {
    const char* tail;
    bool local;
  } cases[] = {
      {"local", true},
      {"LoCaL /5", true},
      {"cfg\tLOCAL", true},
      {"/usr/local/q.cfg", false},
      {"node-local.cfg", false},
      {"localbbs.cfg", false},
      {"cfg locals", false},
      {"cfg LOCAL:", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasLocalWord(c.tail), c.local) << c.tail;
    EXPECT_EQ(ParseCommandLine(c.tail).local, c.local) << c.tail;
  }
}

// The path and the arguments keep their case, which matters for file names on Linux, while text is
// the tail in capitals. It loses its leading blanks only; the double blank inside and the one at
// the end stay.
TEST(CommandLineTest, ThePathIsTheFirstWordAndTheRestAreArgumentsAsWritten) {
  CommandLine line = ParseCommandLine("  /bbs/Node1.cfg  4711 Host /7 ");
  EXPECT_EQ(line.configPath, "/bbs/Node1.cfg");
  EXPECT_EQ(line.arguments, (std::vector<std::string>{"4711", "Host", "/7"}));
  EXPECT_EQ(line.text, "/BBS/NODE1.CFG  4711 HOST /7 ");
  EXPECT_TRUE(ParseCommandLine("   ").configPath.empty());
}

// Arguments count from 1. With two given, {3} is a valid placeholder without a value and becomes
// empty, while {0}, {10}, {x} and a lone brace are left as written.
TEST(LineChoiceRulesTest, PlaceholdersAreFilledFromTheArguments) {
  const std::vector<std::string> args = {"4711", "10.0.0.2"};
  struct Case {
    const char* setting;
    const char* filled;
  } cases[] = {
      {"tcp:127.0.0.1:{1}", "tcp:127.0.0.1:4711"}, {"tcp:{2}:{1}", "tcp:10.0.0.2:4711"}, {"tcp:{1}", "tcp:4711"},
      {"tcp:127.0.0.1:{3}", "tcp:127.0.0.1:"},     {"{0}{10}{x}{", "{0}{10}{x}{"},       {"/dev/ttyS0", "/dev/ttyS0"},
  };
  for (const Case& c : cases) EXPECT_EQ(FillPlaceholders(c.setting, args), c.filled) << c.setting;
}

// The handle is used only when it is what its comm type says; the rest falls back to the port's line.
TEST(LineChoiceRulesTest, Door32HandleIsUsedOnlyWhenItIsWhatTheCommTypeSays) {
  struct Case {
    int16_t commType;
    int64_t handle;
    HandleKind kind;
    bool useHandle;
    const char* notice;
  } cases[] = {
      {2, 7, HandleKind::Socket, true, "DOOR32.SYS comm type 2 handle 7 is a socket: the caller is on it"},
      {1, 5, HandleKind::Terminal, true, "DOOR32.SYS comm type 1 handle 5 is a terminal: the caller is on it"},
      {2, -1, HandleKind::NotOpen, false,
       "DOOR32.SYS comm type 2 handle -1: no handle: the caller is on DOOR_COM1 (stdio)"},
      {2, 0, HandleKind::Socket, false,
       "DOOR32.SYS comm type 2 handle 0: no handle: the caller is on DOOR_COM1 (stdio)"},
      {2, 9, HandleKind::NotOpen, false,
       "DOOR32.SYS comm type 2 handle 9: handle is not open, not a socket: the caller is on DOOR_COM1 (stdio)"},
      {2, 4, HandleKind::Terminal, false,
       "DOOR32.SYS comm type 2 handle 4: handle is a terminal, not a socket: the caller is on DOOR_COM1 (stdio)"},
      {2, 4, HandleKind::ListeningSocket, false,
       "DOOR32.SYS comm type 2 handle 4: handle is a listening socket, not a socket: the caller is on DOOR_COM1 "
       "(stdio)"},
      {1, 4, HandleKind::Socket, false,
       "DOOR32.SYS comm type 1 handle 4: handle is a socket, not a terminal: the caller is on DOOR_COM1 (stdio)"},
      {7, 4, HandleKind::Socket, false,
       "DOOR32.SYS comm type 7 handle 4: comm type is neither 1 nor 2: the caller is on DOOR_COM1 (stdio)"},
      // Synchronet's and WWIV's caller on standard input/output: no handle, whatever line 2 says.
      {0, -1, HandleKind::NotOpen, false,
       "DOOR32.SYS comm type 0 handle -1: no handle: the caller is on DOOR_COM1 (stdio)"},
      {0, 4, HandleKind::Socket, false,
       "DOOR32.SYS comm type 0 handle 4: no handle: the caller is on DOOR_COM1 (stdio)"},
  };
  for (const Case& c : cases) {
    Door32Line line = DecideDoor32Line(c.commType, c.handle, c.kind, 1, "");
    EXPECT_EQ(line.useHandle, c.useHandle) << c.notice;
    EXPECT_EQ(line.notice, c.notice);
  }
  EXPECT_EQ(DecideDoor32Line(2, -1, HandleKind::NotOpen, 2, "tcp:127.0.0.1:4711").notice,
            "DOOR32.SYS comm type 2 handle -1: no handle: the caller is on DOOR_COM2 (tcp:127.0.0.1:4711)");
}

// The choice goes to the log as a notice, once while it stays the same: a board that writes the
// same DOOR32.SYS for every caller does not fill the log, whatever is logged between the calls.
TEST_F(LineChoiceTest, NoticesAreLoggedOnceWhileTheyStayTheSame) {
  ChooseDoor32Line(door.lines, 2, -1, 1);
  ClockAdvanceMs(60000);
  ChooseDoor32Line(door.lines, 2, -1, 1);
  EXPECT_EQ(ReadFile("LINTEL.ERR"),
            "Lintel: NOTICE DOOR32.SYS comm type 2 handle -1: no handle: the caller is on DOOR_COM1 (stdio)"
            " ON 01-31-1993 AT 12:34:56\r\n");
  EXPECT_TRUE(LineSettingIsStdio(door.lines, 1));
  // A failure or another notice between them is no new choice; another setting or comm type is.
  FileAppend(kErrorLog, ErrorLogLine(DoorError::FileNotFound, 30));
  FileAppend(kErrorLog, NoticeLogLine("COM1 line tcp:4711: connection refused: a hang-up"));
  ChooseDoor32Line(door.lines, 2, -1, 1);
  setenv("DOOR_COM1", "tcp:4711", 1);
  ChooseDoor32Line(door.lines, 2, -1, 1);
  ChooseDoor32Line(door.lines, 2, -1, 1);
  ChooseDoor32Line(door.lines, 0, -1, 1);
  std::vector<std::string> lines = SplitTextLines(ReadFile("LINTEL.ERR"));
  ASSERT_EQ(lines.size(), 5u) << ReadFile("LINTEL.ERR");
  EXPECT_NE(lines[3].find("on DOOR_COM1 (tcp:4711) ON 01-31-1993 AT 12:35:56"), std::string::npos);
  EXPECT_NE(lines[4].find("comm type 0 handle -1: no handle: the caller is on DOOR_COM1 (tcp:4711) ON"),
            std::string::npos);
}

// ENiGMA's socket mode puts a new port on every call's command line: the line is noted as set,
// placeholders and all, so one setting is one notice however the ports change.
TEST_F(LineChoiceTest, APortFilledInPerCallIsNoNewChoice) {
  setenv("DOOR_COM1", "tcp:127.0.0.1:{1}", 1);
  for (const char* port : {"40001", "40002", "40003"}) {
    ChooseLinesFromCommandLine(door.lines, {port});
    ChooseDoor32Line(door.lines, 2, -1, 1);
    EXPECT_EQ(LineSettingOf(door.lines, 1), std::string("tcp:127.0.0.1:") + port);
    ClockAdvanceMs(1000);
  }
  EXPECT_EQ(ReadFile("LINTEL.ERR"),
            "Lintel: NOTICE DOOR32.SYS comm type 2 handle -1: no handle: the caller is on DOOR_COM1 "
            "(tcp:127.0.0.1:{1}) ON 01-31-1993 AT 12:34:56\r\n");
  unsetenv("DOOR_COM1");
}

// Only whole lines of the log count: one of the same notice cut by the tail that is searched,
// or a notice's words inside another line, are not it.
TEST_F(LineChoiceTest, OnlyAWholeLineOfTheLogIsThePreviousNotice) {
  const std::string notice =
      NoticeLogLine("DOOR32.SYS comm type 2 handle -1: no handle: the caller is on DOOR_COM1 (stdio)");
  WriteFile("LINTEL.ERR", notice + std::string(9000, 'x') + "\r\n");
  ChooseDoor32Line(door.lines, 2, -1, 1);
  EXPECT_EQ(SplitTextLines(ReadFile("LINTEL.ERR")).size(), 3u);
  WriteFile("LINTEL.ERR", "junk " + notice);
  ChooseDoor32Line(door.lines, 2, -1, 1);
  EXPECT_EQ(SplitTextLines(ReadFile("LINTEL.ERR")).size(), 2u);
}

// A notice is no failure: a log that cannot be written does not stop the door.
TEST_F(LineChoiceTest, AnUnwritableLogDropsTheNotice) {
  std::filesystem::create_directory(kErrorLog);
  EXPECT_NO_THROW(ChooseDoor32Line(door.lines, 2, -1, 1));
}

}  // namespace
