#include "dropfiles/dorinfo.h"

#include "line_family_fixture.h"

class DorinfoTest : public LineFamilyTest {
 protected:
  void ReadDorinfo(const std::string& path) {
    path_ = path;
    carried = ReadDorinfoDef(path, session);
  }
  void WriteDorinfo() { WriteDorinfoDef(path_, session, carried); }
  DorinfoCarried carried;
  std::string path_;
};

// A board on Linux: LF line ends, lower-case name, a blank before the network flag.
TEST_F(DorinfoTest, ReadsARemoteCallerAndWritesTheLinesBack) {
  WriteFile("dorinfo3.def", Lf({"SHADY GROVE BBS", "JANE", "SYSOP", "COM1", "38400 BAUD,N,8,1", " 0", "JOHN", "DOE",
                                "SPRINGFIELD, IL", "1", "20", "45"}));
  ReadDorinfo("DORINFO3.DEF");

  EXPECT_EQ(session.caller.dropBbsName, "SHADY GROVE BBS");
  EXPECT_EQ(carried.sysopFirstNameText, "JANE");
  EXPECT_EQ(carried.sysopLastNameText, "SYSOP");
  EXPECT_EQ(session.caller.comPortText, "COM1");
  EXPECT_EQ(session.caller.comPort, 1);
  EXPECT_EQ(carried.connectLineText, "38400 BAUD,N,8,1");
  EXPECT_EQ(session.caller.baudText, "38400");
  EXPECT_EQ(session.caller.lockedBaudText, "38400");
  EXPECT_EQ(session.caller.recordLockingText, "0");
  EXPECT_EQ(session.caller.userName, "JOHN DOE");
  EXPECT_EQ(session.caller.userFirstName, "JOHN");
  EXPECT_EQ(session.caller.userLastName, "DOE");
  EXPECT_EQ(session.caller.userCity, "SPRINGFIELD, IL");
  EXPECT_EQ(session.caller.graphicsText, "1");
  EXPECT_TRUE(session.caller.ansiOn);
  EXPECT_EQ(session.caller.securityLevel, 20);
  EXPECT_EQ(session.caller.minutesLeft, 45);
  EXPECT_EQ(session.caller.nodeNumber, 3);
  EXPECT_TRUE(session.sysop.screenOn);
  EXPECT_EQ(session.caller.callStartText, "12:34");
  EXPECT_EQ(session.caller.callStartMinute, 12 * 60 + 34);
  EXPECT_EQ(session.caller.timesOn, 1);
  EXPECT_EQ(session.caller.lastCallDate, "01-01-80");
  EXPECT_EQ(session.caller.lastLineText, "");

  AfterStartUp();
  session.time.timeRemaining = 40;
  WriteDorinfo();
  // Twelve lines without a last line; level and time left with a blank before them.
  EXPECT_EQ(ReadFile("dorinfo3.def"), Crlf({"SHADY GROVE BBS", "JANE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN",
                                            "DOE", "SPRINGFIELD, IL", "1", " 20", " 40"}));
}

// A DOS board's local caller: COM0, CR LF, the optional 13th line. Read and written back with
// nothing changed, the file stays as it was.
TEST_F(DorinfoTest, LocalCallerRoundTripsUnchanged) {
  const std::string file = Crlf(
      {"THE OLD MILL", "SAM", "SPADE", "COM0", "0 BAUD,N,8,1", "0", "SYSOP", "", "LOCAL", "0", " 110", " 999", "-1"});
  WriteFile("DORINFO1.DEF", file);
  ReadDorinfo("DORINFO1.DEF");
  EXPECT_EQ(session.caller.baudText, "LOCAL");
  EXPECT_EQ(session.caller.lockedBaudText, "LOCAL");
  EXPECT_EQ(session.caller.comPort, 1);
  EXPECT_FALSE(session.caller.ansiOn);
  EXPECT_EQ(session.caller.userName, "SYSOP ");
  EXPECT_EQ(session.caller.lastLineText, "-1");

  AfterStartUp();
  EXPECT_TRUE(session.caller.localMode);
  WriteDorinfo();
  EXPECT_EQ(ReadFile("DORINFO1.DEF"), file);
}

TEST_F(DorinfoTest, PortAndSpeedLines) {
  struct Case {
    const char* port;
    const char* speed;
    int comPort;
    const char* baud;
  } cases[] = {
      {"COM2", "2400 BAUD,N,8,1", 2, "2400"}, {"COM4", "9600", 4, ""},  // no space: no speed
      {"COM0", "9600", 1, "LOCAL"},                                     // a local caller whatever the speed line
      {"COM5", "2400 BAUD", 1, "2400"},       {"com2", "2400 BAUD", 1, "2400"}, {"", "", 1, ""},
  };
  for (const Case& c : cases) {
    session = Session{};
    WriteFile("DORINFO1.DEF", Crlf({"BBS", "A", "B", c.port, c.speed}));
    ReadDorinfo("DORINFO1.DEF");
    EXPECT_EQ(session.caller.comPort, c.comPort) << c.port;
    EXPECT_EQ(session.caller.baudText, c.baud) << c.port << " " << c.speed;
  }
}

// The written port is COM0 for any local session, whatever line 4 said.
TEST_F(DorinfoTest, LocalSessionWritesComZero) {
  WriteFile("DORINFO1.DEF", Crlf({"BBS", "A", "B", "COM2", "LOCAL"}));
  ReadDorinfo("DORINFO1.DEF");
  session.caller.baudText = "LOCAL";
  AfterStartUp();
  WriteDorinfo();
  EXPECT_EQ(ReadFile("DORINFO1.DEF"), Crlf({"BBS", "A", "B", "COM0", "LOCAL", "", "", "", "", "", " 0", " 0"}));
}

// The node is the x of DORINFOx.DEF: a digit, A to F for nodes 10 to 15 and 10 for node 16 (the
// names Synchronet gives past node 9); 0, another letter or another suffix gives node 1.
TEST_F(DorinfoTest, NodeFromThePath) {
  std::filesystem::create_directories("NODE7");
  struct Case {
    const char* path;
    int node;
  } cases[] = {
      {"DORINFO1.DEF", 1},        {"NODE7/DORINFO7.DEF", 7},
      {"DORINFO9.DEF", 9},        {"DORINFOA.DEF", 10},
      {"dorinfob.def", 11},       {"DORINFOF.DEF", 15},
      {"DORINFO10.DEF", 16},      {"DORINFO0.DEF", 1},
      {"DORINFOG.DEF", 1},        {"DORINFO", 1},
      {"DORINFO.DEF", 1},         {"DORINFO11.DEF", 1},
      {"NODE7/DORINFO9A.DEF", 1}, {"DORINFO12345.DEF", 1},
      {"NODE7/dorinfo7.def", 7},
  };
  for (const Case& c : cases) {
    session = Session{};
    WriteFile(c.path, Crlf({"BBS"}));
    ReadDorinfo(c.path);
    EXPECT_EQ(session.caller.nodeNumber, c.node) << c.path;
  }
}
