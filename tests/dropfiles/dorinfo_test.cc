#include "dropfiles/dorinfo.h"

#include "line_family_fixture.h"

class DorinfoTest : public LineFamilyTest {};

// A board on Linux: LF line ends, lower-case name, a blank before the network flag.
TEST_F(DorinfoTest, ReadsARemoteCallerAndWritesTheLinesBack) {
  WriteFile("dorinfo3.def", Lf({"SHADY GROVE BBS", "JANE", "SYSOP", "COM1", "38400 BAUD,N,8,1", " 0",
                                "JOHN", "DOE", "SPRINGFIELD, IL", "1", "20", "45"}));
  session.dropFilePath = "DORINFO3.DEF";
  ReadDorinfoDef();

  EXPECT_EQ(session.dropFileKind, kKindDorinfoDef);
  EXPECT_EQ(session.dropBbsName, "SHADY GROVE BBS");
  EXPECT_EQ(session.sysopFirstNameText, "JANE");
  EXPECT_EQ(session.sysopLastNameText, "SYSOP");
  EXPECT_EQ(session.comPortText, "COM1");
  EXPECT_EQ(session.comPort, 1);
  EXPECT_EQ(session.connectLineText, "38400 BAUD,N,8,1");
  EXPECT_EQ(session.baudText, "38400");
  EXPECT_EQ(session.lockedBaudText, "38400");
  EXPECT_EQ(session.recordLockingText, "0");
  EXPECT_EQ(session.userName, "JOHN DOE");
  EXPECT_EQ(session.userFirstName, "JOHN");
  EXPECT_EQ(session.userLastName, "DOE");
  EXPECT_EQ(session.userCity, "SPRINGFIELD, IL");
  EXPECT_EQ(session.graphicsText, "1");
  EXPECT_EQ(session.ansiOn, -1);
  EXPECT_EQ(session.securityLevel, 20);
  EXPECT_EQ(session.minutesLeft, 45);
  EXPECT_EQ(session.nodeNumber, 3);
  EXPECT_EQ(session.screenOn, -1);
  EXPECT_EQ(session.callStartText, "12:34");
  EXPECT_EQ(session.callStartMinute, 12 * 60 + 34);
  EXPECT_EQ(session.timesOn, 1);
  EXPECT_EQ(session.lastCallDate, "01-01-80");
  EXPECT_EQ(session.lastLineText, "");

  AfterStartUp();
  session.timeRemaining = 40;
  WriteDorinfoDef();
  // Twelve lines without a last line; level and time left with a blank before them.
  EXPECT_EQ(ReadFile("dorinfo3.def"),
            Crlf({"SHADY GROVE BBS", "JANE", "SYSOP", "COM1", "38400 BAUD,N,8,1", "0", "JOHN", "DOE",
                  "SPRINGFIELD, IL", "1", " 20", " 40"}));
}

// A DOS board's local caller: COM0, CR LF, the optional 13th line. Read and written back with
// nothing changed, the file stays as it was.
TEST_F(DorinfoTest, LocalCallerRoundTripsUnchanged) {
  const std::string file = Crlf({"THE OLD MILL", "SAM", "SPADE", "COM0", "0 BAUD,N,8,1", "0", "SYSOP", "",
                                 "LOCAL", "0", " 110", " 999", "-1"});
  WriteFile("DORINFO1.DEF", file);
  session.dropFilePath = "DORINFO1.DEF";
  ReadDorinfoDef();
  EXPECT_EQ(session.baudText, "LOCAL");
  EXPECT_EQ(session.lockedBaudText, "LOCAL");
  EXPECT_EQ(session.comPort, 1);
  EXPECT_EQ(session.ansiOn, 0);
  EXPECT_EQ(session.userName, "SYSOP ");
  EXPECT_EQ(session.lastLineText, "-1");

  AfterStartUp();
  EXPECT_EQ(session.localMode, 1);
  WriteDorinfoDef();
  EXPECT_EQ(ReadFile("DORINFO1.DEF"), file);
}

TEST_F(DorinfoTest, PortAndSpeedLines) {
  struct Case {
    const char* port;
    const char* speed;
    int comPort;
    const char* baud;
  } cases[] = {
      {"COM2", "2400 BAUD,N,8,1", 2, "2400"},
      {"COM4", "9600", 4, ""},       // no space: no speed
      {"COM0", "9600", 1, "LOCAL"},  // a local caller whatever the speed line
      {"COM5", "2400 BAUD", 1, "2400"},
      {"com2", "2400 BAUD", 1, "2400"},
      {"", "", 1, ""},
  };
  for (const Case& c : cases) {
    session = DoorSession{};
    WriteFile("DORINFO1.DEF", Crlf({"BBS", "A", "B", c.port, c.speed}));
    session.dropFilePath = "DORINFO1.DEF";
    ReadDorinfoDef();
    EXPECT_EQ(session.comPort, c.comPort) << c.port;
    EXPECT_EQ(session.baudText, c.baud) << c.port << " " << c.speed;
  }
}

// The written port is COM0 for any local session, whatever line 4 said.
TEST_F(DorinfoTest, LocalSessionWritesComZero) {
  WriteFile("DORINFO1.DEF", Crlf({"BBS", "A", "B", "COM2", "LOCAL"}));
  session.dropFilePath = "DORINFO1.DEF";
  ReadDorinfoDef();
  session.baudText = "LOCAL";
  AfterStartUp();
  WriteDorinfoDef();
  EXPECT_EQ(ReadFile("DORINFO1.DEF"),
            Crlf({"BBS", "A", "B", "COM0", "LOCAL", "", "", "", "", "", " 0", " 0"}));
}

// The node is the x of DORINFOx.DEF; paths shorter than twelve characters hold no x.
TEST_F(DorinfoTest, NodeFromThePath) {
  std::filesystem::create_directories("NODE7");
  struct Case {
    const char* path;
    int node;
  } cases[] = {
      {"DORINFO1.DEF", 1}, {"NODE7/DORINFO7.DEF", 7}, {"DORINFO0.DEF", 1},
      {"DORINFOA.DEF", 1}, {"DORINFO", 1},            {"DORINFO.DEF", 1},
  };
  for (const Case& c : cases) {
    session = DoorSession{};
    WriteFile(c.path, Crlf({"BBS"}));
    session.dropFilePath = c.path;
    ReadDorinfoDef();
    EXPECT_EQ(session.nodeNumber, c.node) << c.path;
  }
}
