/*
 * Checks that a CALLINFO.BBS file survives being read into a session and written back. Each case
 * edits a full set of sample lines, writes them to the scratch folder and reads them through the
 * production code. The round-trip cases then run the start-up step and compare the written file
 * byte for byte. What the session has no place for travels from the read to the write in the
 * carried record, so both must come from the same read.
 */
#include "dropfiles/callinfo.h"

#include <vector>

#include "line_family_fixture.h"

class CallinfoTest : public LineFamilyTest {
 protected:
  // The 36 lines of a remote caller on COM2 at 9600.
  static std::vector<std::string> Remote() {
    return {"",       "JOHN DOE", "3",        "SPRINGFIELD, IL",
            "30",     "60",       "COLOR",    "SECRET",
            "42",     "5",        "1",        "14:05 06-12-93",
            "1,2,3",  "2",        "1000",     "250",
            "3",      "555-1234", "01/15/93", "NOVICE",
            "Z",      "01/10/93", "17",       "24",
            "0",      "3",        "12",       "8",
            "REMOTE", "COM2",     "05/05/65", "38400",
            "FALSE",  "MNP/V42",  "12/31/93", "2",
            "1"};
  }
  static std::string Joined(const std::vector<std::string>& lines, bool mixed) {
    std::string bytes;
    for (size_t n = 1; n < lines.size(); ++n) bytes += lines[n] + (mixed && n % 3 == 0 ? "\n" : "\r\n");
    return bytes;
  }
  void ReadCallinfo(const std::string& bytes) {
    // Created in lower case but opened in upper case, so these tests also need the name to be
    // found whatever its case. The write has to land in this same file, because the tests read the
    // lower-case name back.
    DoorTest::WriteFile("callinfo.bbs", bytes);
    carried = ReadCallinfoBbs("CALLINFO.BBS", session);
  }
  void WriteCallinfo() { WriteCallinfoBbs("CALLINFO.BBS", session, carried); }
  CallinfoCarried carried;
};

TEST_F(CallinfoTest, ReadsARemoteCallerAndWritesItBackUnchanged) {
  std::vector<std::string> lines = Remote();
  std::vector<std::string> padded = lines;
  padded[3] = "  SPRINGFIELD, IL ";  // trimmed as read
  padded[4] = " 30";
  ReadCallinfo(Joined(padded, true));

  EXPECT_EQ(session.caller.userName, "JOHN DOE");
  EXPECT_EQ(session.caller.baudText, "9600");
  EXPECT_EQ(session.caller.userCity, "SPRINGFIELD, IL");
  EXPECT_EQ(session.caller.securityLevel, 30);
  EXPECT_EQ(session.caller.minutesLeft, 60);
  EXPECT_TRUE(session.caller.ansiOn);
  EXPECT_EQ(session.caller.userPassword, "SECRET");
  EXPECT_EQ(session.caller.userRecordNumber, 42);
  EXPECT_EQ(session.caller.minutesUsed, 5);
  EXPECT_EQ(session.caller.callStartText, "14:05");
  EXPECT_EQ(session.caller.callStartMinute, 14 * 60 + 5);
  EXPECT_EQ(session.caller.conferencesText, "1,2,3");
  EXPECT_EQ(session.caller.filesToday, 2);
  EXPECT_EQ(session.caller.maxDailyDownloadK, 1000);
  EXPECT_EQ(session.caller.todayDownloadK, 250);
  EXPECT_EQ(carried.line16, 3);
  EXPECT_EQ(session.caller.homePhone, "555-1234");
  // The session holds this date with dashes, while the file has slashes and must get them back.
  EXPECT_EQ(session.caller.lastCallDate, "01-15-93");
  EXPECT_EQ(session.caller.expertText, "NOVICE");
  EXPECT_EQ(session.caller.defaultProtocol, "Z");
  EXPECT_EQ(session.caller.lastNewFilesDate, "01/10/93");
  EXPECT_EQ(session.caller.timesOn, 17);
  EXPECT_EQ(session.caller.pageLength, 24);
  EXPECT_EQ(session.caller.uploads, 3);
  EXPECT_EQ(session.caller.downloads, 12);
  EXPECT_EQ(session.caller.comPortText, "COM2");
  EXPECT_EQ(session.caller.comPort, 2);
  EXPECT_EQ(session.caller.birthDate, "05/05/65");
  EXPECT_EQ(session.caller.lockedBaudText, "38400");
  EXPECT_TRUE(session.caller.errorCorrecting);
  EXPECT_EQ(session.caller.nodeNumber, 2);
  EXPECT_TRUE(session.sysop.screenOn);

  AfterStartUp();
  EXPECT_FALSE(session.caller.localMode);
  WriteCallinfo();
  // Every line as read, line 18 still with its slashes, all ending CR LF.
  EXPECT_EQ(ReadFile("callinfo.bbs"), Joined(lines, false));

  session.time.timeRemaining = 52;
  session.time.minutesUsed = 13;
  session.caller.securityLevel = 31;
  WriteCallinfo();
  std::vector<std::string> changed = lines;
  changed[4] = "31";
  changed[5] = "52";
  changed[9] = "13";
  EXPECT_EQ(ReadFile("callinfo.bbs"), Joined(changed, false));
}

TEST_F(CallinfoTest, SpeedCodesBothWays) {
  // Codes 0 to 5 stand for speeds. A value outside the table, such as "7" or "38400", is kept as
  // its own text, and an empty line stays empty, so each row can be written back exactly as it was
  // read.
  struct Case {
    const char* code;
    const char* baud;
  } cases[] = {{"0", "2400"},  {"1", "300"}, {"2", "1200"},      {"3", "9600"}, {"4", "19200"},
               {"5", "LOCAL"}, {"7", "7"},   {"38400", "38400"}, {"", ""}};
  for (const Case& c : cases) {
    // A fresh session for each row, so no value from the row before can make a check pass.
    session = Session{};
    std::vector<std::string> lines = Remote();
    lines[2] = c.code;
    ReadCallinfo(Joined(lines, false));
    EXPECT_EQ(session.caller.baudText, c.baud) << c.code;
    AfterStartUp();
    WriteCallinfo();
    EXPECT_EQ(ReadFile("callinfo.bbs"), Joined(lines, false)) << c.code;
  }
}

// The port line and the local line decide a local caller; the node is at least 1.
TEST_F(CallinfoTest, PortLocalAndNodeLines) {
  struct Case {
    const char* local;
    const char* port;
    const char* node;
    int comPort;
    const char* baud;
    int nodeNumber;
  } cases[] = {
      {"REMOTE", "COM2:", "3", 2, "9600", 3},
      {"REMOTE", "COM4", "", 4, "9600", 1},
      {"REMOTE", "COM0", "0", 0, "LOCAL", 1},
      {"REMOTE", "com1", "-2", 1, "9600", 1},
      {"REMOTE", "COM1::", "1", 0, "LOCAL", 1},
      {"local", "COM1", "1", 1, "LOCAL", 1},
      // A bare port digit, as some boards write line 29 for every remote caller; 0 stays local.
      {"REMOTE", "2", "1", 2, "9600", 1},
      {"REMOTE", "4", "1", 4, "9600", 1},
      {"REMOTE", "0", "1", 0, "LOCAL", 1},
      {"REMOTE", "5", "1", 0, "LOCAL", 1},
      {"REMOTE", "12", "1", 0, "LOCAL", 1},
  };
  // The speed line stays at "3" throughout, so 9600 turns into LOCAL only through the port or the
  // local line. One colon after the port is accepted and two are not, and letter case does not
  // matter. A "local" line forces LOCAL but leaves the port number at 1. Node values of "", "0"
  // and "-2" all become 1.
  for (const Case& c : cases) {
    session = Session{};
    std::vector<std::string> lines = Remote();
    lines[28] = c.local;
    lines[29] = c.port;
    lines[35] = c.node;
    ReadCallinfo(Joined(lines, false));
    EXPECT_EQ(session.caller.comPort, c.comPort) << c.port;
    EXPECT_EQ(session.caller.baudText, c.baud) << c.local << " " << c.port;
    EXPECT_EQ(session.caller.nodeNumber, c.nodeNumber) << c.node;
  }
}

// A local caller written back: speed code 5, and the port line as it was.
TEST_F(CallinfoTest, LocalCallerWritesSpeedCodeFive) {
  std::vector<std::string> lines = Remote();
  // Code 0 alone would mean 2400; port 0 overrides it, so the written code is 5 and not the 0 that
  // was read.
  lines[2] = "0";
  lines[29] = "COM0";
  ReadCallinfo(Joined(lines, false));
  AfterStartUp();
  EXPECT_TRUE(session.caller.localMode);
  WriteCallinfo();
  lines[2] = "5";
  EXPECT_EQ(ReadFile("callinfo.bbs"), Joined(lines, false));
}

// A remote caller on a bare port digit gets every line back as read, the digit among them.
TEST_F(CallinfoTest, BarePortDigitIsWrittenBackAsRead) {
  std::vector<std::string> lines = Remote();
  lines[29] = "2";
  // Read with mixed line endings, yet expected back with CR LF on every line.
  ReadCallinfo(Joined(lines, true));
  AfterStartUp();
  EXPECT_FALSE(session.caller.localMode);
  EXPECT_EQ(session.caller.comPort, 2);
  WriteCallinfo();
  EXPECT_EQ(ReadFile("callinfo.bbs"), Joined(lines, false));
}

TEST_F(CallinfoTest, ShortFileIsWrittenBackWholeWithEmptyLines) {
  ReadCallinfo(Lf({"JOHN DOE", "0", "HERE", "10", "30"}));
  EXPECT_EQ(session.caller.baudText, "LOCAL");  // no port line
  EXPECT_EQ(session.caller.callStartText, "");
  EXPECT_FALSE(session.caller.errorCorrecting);
  EXPECT_EQ(session.caller.nodeNumber, 1);
  AfterStartUp();
  WriteCallinfo();
  // One unused entry plus 36 lines, so the file comes out at full length although only five lines
  // were read.
  std::vector<std::string> expected(37);
  expected[1] = "JOHN DOE";
  expected[2] = "5";
  expected[3] = "HERE";
  expected[4] = "10";
  expected[5] = "30";
  for (int n : {8, 9, 13, 14, 15, 16, 22, 23, 25, 26}) expected[n] = "0";
  // A missing node line reads as node 1, and that is the value written.
  expected[35] = "1";
  EXPECT_EQ(ReadFile("callinfo.bbs"), Joined(expected, false));
}
