#include "dropfiles/sfdoors.h"

#include <vector>

#include "line_family_fixture.h"

class SfdoorsTest : public LineFamilyTest {
 protected:
  // A remote caller at 14400 on COM2, logged on at 9:15:20, with the optional 33rd line.
  static std::vector<std::string> Remote() {
    return {"",                                                        // lines 1 to 8
            "17", "JOHN DOE", "SECRET", "JOHN", "14400", "2", "45", "45296",
            "C:\\SF\\", "TRUE", "50", "3", "12", "60", "33320", "2",        // 9 to 16
            "FALSE", "FALSE", "FALSE", "TRUE", "TRUE", "0", "0", "2",       // 17 to 24
            "3", "1", "1000", "250", "120", "4500", "555-1234",             // 25 to 31
            "SPRINGFIELD, IL", "0"};
  }
  static std::string Joined(const std::vector<std::string>& lines, size_t count, const char* end = "\r\n") {
    std::string bytes;
    for (size_t n = 1; n <= count; ++n) bytes += lines[n] + end;
    return bytes;
  }
  static void ReadSfdoors(const std::string& bytes) {
    DoorTest::WriteFile("SFDOORS.DAT", bytes);
    session.dropFilePath = "SFDOORS.DAT";
    ReadSfdoorsDat();
  }
};

TEST_F(SfdoorsTest, ReadsARemoteCallerAndWritesItBackUnchanged) {
  std::vector<std::string> lines = Remote();
  ReadSfdoors(Joined(lines, 33, "\n"));

  EXPECT_EQ(session.dropFileKind, kKindSfdoorsDat);
  EXPECT_EQ(session.userRecordNumber, 17);
  EXPECT_EQ(session.userName, "JOHN DOE");
  EXPECT_EQ(session.userPassword, "SECRET");
  EXPECT_EQ(session.userFirstName, "JOHN");
  EXPECT_EQ(session.baudText, "14400");
  EXPECT_EQ(session.comPort, 2);
  EXPECT_EQ(session.minutesLeft, 45);
  EXPECT_EQ(session.sfdoorsLine8, 45296);
  EXPECT_EQ(session.sfdoorsLines[9], "C:\\SF\\");
  EXPECT_EQ(session.ansiDetected, -1);
  EXPECT_EQ(session.ansiOn, -1);
  EXPECT_EQ(session.securityLevel, 50);
  EXPECT_EQ(session.uploads, 3);
  EXPECT_EQ(session.downloads, 12);
  EXPECT_EQ(session.sfdoorsLine14, 60);
  EXPECT_EQ(session.sfdoorsLine15, 33320);
  EXPECT_EQ(session.callStartText, "9:15");
  EXPECT_EQ(session.callStartMinute, 12 * 60 + 34);  // still the time of day
  EXPECT_EQ(session.sfdoorsLine16, 120);
  EXPECT_EQ(session.errorCorrecting, 1);
  EXPECT_EQ(session.sfdoorsLines[22], "0");
  EXPECT_EQ(session.nodeNumber, 2);
  EXPECT_EQ(session.sfdoorsLine25, 3);
  EXPECT_EQ(session.filesToday, 1);
  EXPECT_EQ(session.maxDailyDownloadK, 1000);
  EXPECT_EQ(session.todayDownloadK, 250);
  EXPECT_EQ(session.totalUploadK, 120);
  EXPECT_EQ(session.totalDownloadK, 4500);
  EXPECT_EQ(session.homePhone, "555-1234");
  EXPECT_EQ(session.userCity, "SPRINGFIELD, IL");
  EXPECT_EQ(session.lastLineText, "0");
  EXPECT_EQ(session.screenOn, -1);
  EXPECT_EQ(session.lastCallDate, "01-31-93");
  EXPECT_EQ(session.timesOn, 1);

  AfterStartUp();
  WriteSfdoorsDat();
  EXPECT_EQ(ReadFile("SFDOORS.DAT"), Joined(lines, 33));

  session.timeRemaining = 40;
  session.lastLineText = "";
  WriteSfdoorsDat();
  lines[7] = "40";
  EXPECT_EQ(ReadFile("SFDOORS.DAT"), Joined(lines, 32));
}

// Seconds after midnight of the logon, shown without leading zeros.
TEST_F(SfdoorsTest, LogonSecondsGiveTheCallStart) {
  struct Case {
    const char* seconds;
    const char* start;
  } cases[] = {{"33300", "9:15"}, {"3660", "1:1"}, {"0", "0:0"}, {"86399", "23:59"}, {"", "0:0"}};
  for (const Case& c : cases) {
    session = DoorSession{};
    std::vector<std::string> lines = Remote();
    lines[15] = c.seconds;
    ReadSfdoors(Joined(lines, 32));
    EXPECT_EQ(session.callStartText, c.start) << c.seconds;
  }
}

TEST_F(SfdoorsTest, SpeedAndFlagLines) {
  struct Case {
    const char* speed;
    const char* ansi;
    const char* errorCorrecting;
    const char* baud;
    int16_t ansiDetected, errorFlag;
    const char* speedWritten;
    const char* errorWritten;
  } cases[] = {
      {"0", "true", "true", "LOCAL", -1, 1, "0", "TRUE"},
      {"", "FALSE", "FALSE", "LOCAL", 0, 0, "0", "FALSE"},
      {" 2400 ", "yes", "Y", "2400", 0, 0, "2400", "FALSE"},
  };
  for (const Case& c : cases) {
    session = DoorSession{};
    std::vector<std::string> lines = Remote();
    lines[5] = c.speed;
    lines[10] = c.ansi;
    lines[21] = c.errorCorrecting;
    ReadSfdoors(Joined(lines, 32));
    EXPECT_EQ(session.baudText, c.baud) << c.speed;
    EXPECT_EQ(session.ansiDetected, c.ansiDetected) << c.ansi;
    EXPECT_EQ(session.errorCorrecting, c.errorFlag) << c.errorCorrecting;
    AfterStartUp();
    WriteSfdoorsDat();
    lines[5] = c.speedWritten;
    lines[21] = c.errorWritten;
    EXPECT_EQ(ReadFile("SFDOORS.DAT"), Joined(lines, 32)) << c.speed;
  }
}

// Line 16 is held times 60 but goes back as the number the board wrote.
TEST_F(SfdoorsTest, LineSixteenGoesBackAsRead) {
  struct Case {
    const char* line;
    int32_t held;
    const char* written;
  } cases[] = {{"2", 120, "2"}, {"-3", -180, "-3"}, {" 2.5", 150, "2"}, {"", 0, "0"}, {"1000000", 60000000, "1000000"}};
  for (const Case& c : cases) {
    session = DoorSession{};
    std::vector<std::string> lines = Remote();
    lines[16] = c.line;
    ReadSfdoors(Joined(lines, 32));
    EXPECT_EQ(session.sfdoorsLine16, c.held) << c.line;
    AfterStartUp();
    WriteSfdoorsDat();
    lines[16] = c.written;
    EXPECT_EQ(ReadFile("SFDOORS.DAT"), Joined(lines, 32)) << c.line;
  }
}

TEST_F(SfdoorsTest, ShortFileAndOversizedNumbers) {
  ReadSfdoors(Lf({"32768", "SOMEONE"}));
  EXPECT_EQ(session.userRecordNumber, 32767);
  EXPECT_EQ(session.userName, "SOMEONE");
  EXPECT_EQ(session.baudText, "LOCAL");
  EXPECT_EQ(session.callStartText, "0:0");
  EXPECT_EQ(session.lastLineText, "");
}
