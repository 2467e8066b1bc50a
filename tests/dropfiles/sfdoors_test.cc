/*
 * Checks how SFDOORS.DAT, a file of one value per line, is read and written again. Each test puts
 * a file on disk through ReadSfdoors, which fills the fixture's session and the carried struct,
 * and then compares fields. Tests that write back call AfterStartUp between the read and
 * WriteSfdoors and compare the whole file byte for byte. The writer takes session and carried
 * together, so both should come from the same read.
 */
#include "dropfiles/sfdoors.h"

#include <vector>

#include "line_family_fixture.h"

class SfdoorsTest : public LineFamilyTest {
 protected:
  // A remote caller at 14400 on COM2, logged on at 9:15:20, with the optional 33rd line.
  static std::vector<std::string> Remote() {
    // Element 0 is a filler, so lines[n] is line n of the file and a test can change a line by its
    // number.
    return {"",  // lines 1 to 8
            "17",
            "JOHN DOE",
            "SECRET",
            "JOHN",
            "14400",
            "2",
            "45",
            "45296",
            "C:\\SF\\",
            "TRUE",
            "50",
            "3",
            "12",
            "60",
            "33320",
            "2",  // 9 to 16
            "FALSE",
            "FALSE",
            "FALSE",
            "TRUE",
            "TRUE",
            "0",
            "0",
            "2",  // 17 to 24
            "3",
            "1",
            "1000",
            "250",
            "120",
            "4500",
            "555-1234",  // 25 to 31
            "SPRINGFIELD, IL",
            "0"};
  }
  // Every line gets the ending, the last one too. count must stay below lines.size(): for Remote()
  // 33 is the highest, and 32 leaves out the optional last line.
  static std::string Joined(const std::vector<std::string>& lines, size_t count, const char* end = "\r\n") {
    std::string bytes;
    for (size_t n = 1; n <= count; ++n) bytes += lines[n] + end;
    return bytes;
  }
  // carried is replaced as a whole by each read, while session is filled in place, so a test that
  // reads several files resets session itself.
  void ReadSfdoors(const std::string& bytes) {
    DoorTest::WriteFile("SFDOORS.DAT", bytes);
    carried = ReadSfdoorsDat("SFDOORS.DAT", session);
  }
  void WriteSfdoors() { WriteSfdoorsDat("SFDOORS.DAT", session, carried); }
  SfdoorsCarried carried;
};

TEST_F(SfdoorsTest, ReadsARemoteCallerAndWritesItBackUnchanged) {
  std::vector<std::string> lines = Remote();
  ReadSfdoors(Joined(lines, 33, "\n"));

  EXPECT_EQ(session.caller.userRecordNumber, 17);
  EXPECT_EQ(session.caller.userName, "JOHN DOE");
  EXPECT_EQ(session.caller.userPassword, "SECRET");
  EXPECT_EQ(session.caller.userFirstName, "JOHN");
  EXPECT_EQ(session.caller.baudText, "14400");
  EXPECT_EQ(session.caller.comPort, 2);
  EXPECT_EQ(session.caller.minutesLeft, 45);
  EXPECT_EQ(carried.line8, 45296);
  EXPECT_EQ(carried.line9, "C:\\SF\\");
  EXPECT_TRUE(session.caller.ansiDetected);
  EXPECT_TRUE(session.caller.ansiOn);
  EXPECT_EQ(session.caller.securityLevel, 50);
  EXPECT_EQ(session.caller.uploads, 3);
  EXPECT_EQ(session.caller.downloads, 12);
  EXPECT_EQ(carried.line14, 60);
  EXPECT_EQ(carried.line15, 33320);
  // 33320 seconds are 9 hours (32400) and 920 seconds, so 15 full minutes; the last 20 seconds are
  // dropped.
  EXPECT_EQ(session.caller.callStartText, "9:15");
  EXPECT_EQ(session.caller.callStartMinute, 12 * 60 + 34);  // still the time of day
  EXPECT_EQ(carried.line16, 120);
  EXPECT_TRUE(session.caller.errorCorrecting);
  EXPECT_EQ(carried.line22, "0");
  EXPECT_EQ(session.caller.nodeNumber, 2);
  EXPECT_EQ(carried.line25, 3);
  EXPECT_EQ(session.caller.filesToday, 1);
  EXPECT_EQ(session.caller.maxDailyDownloadK, 1000);
  EXPECT_EQ(session.caller.todayDownloadK, 250);
  EXPECT_EQ(session.caller.totalUploadK, 120);
  EXPECT_EQ(session.caller.totalDownloadK, 4500);
  EXPECT_EQ(session.caller.homePhone, "555-1234");
  EXPECT_EQ(session.caller.userCity, "SPRINGFIELD, IL");
  EXPECT_EQ(session.caller.lastLineText, "0");
  EXPECT_TRUE(session.sysop.screenOn);
  EXPECT_EQ(session.caller.lastCallDate, "01-31-93");
  EXPECT_EQ(session.caller.timesOn, 1);

  AfterStartUp();
  WriteSfdoors();
  EXPECT_EQ(ReadFile("SFDOORS.DAT"), Joined(lines, 33));

  session.time.timeRemaining = 40;
  session.caller.lastLineText = "";
  WriteSfdoors();
  lines[7] = "40";
  EXPECT_EQ(ReadFile("SFDOORS.DAT"), Joined(lines, 32));
}

// Seconds after midnight of the logon, shown without leading zeros.
TEST_F(SfdoorsTest, LogonSecondsGiveTheCallStart) {
  // For 86399, 23 hours take 82800 and the other 3599 seconds give 59 minutes. An empty line
  // counts as 0.
  struct Case {
    const char* seconds;
    const char* start;
  } cases[] = {{"33300", "9:15"}, {"3660", "1:1"}, {"0", "0:0"}, {"86399", "23:59"}, {"", "0:0"}};
  for (const Case& c : cases) {
    session = Session{};
    std::vector<std::string> lines = Remote();
    lines[15] = c.seconds;
    ReadSfdoors(Joined(lines, 32));
    EXPECT_EQ(session.caller.callStartText, c.start) << c.seconds;
  }
}

TEST_F(SfdoorsTest, SpeedAndFlagLines) {
  // "0" and an empty speed both mean a local caller. The flags accept "true" in either case, but
  // neither "yes" nor "Y".
  struct Case {
    const char* speed;
    const char* ansi;
    const char* errorCorrecting;
    const char* baud;
    bool ansiDetected, errorFlag;
    const char* speedWritten;
    const char* errorWritten;
  } cases[] = {
      {"0", "true", "true", "LOCAL", true, true, "0", "TRUE"},
      {"", "FALSE", "FALSE", "LOCAL", false, false, "0", "FALSE"},
      {" 2400 ", "yes", "Y", "2400", false, false, "2400", "FALSE"},
  };
  for (const Case& c : cases) {
    session = Session{};
    std::vector<std::string> lines = Remote();
    lines[5] = c.speed;
    lines[10] = c.ansi;
    lines[21] = c.errorCorrecting;
    ReadSfdoors(Joined(lines, 32));
    EXPECT_EQ(session.caller.baudText, c.baud) << c.speed;
    EXPECT_EQ(session.caller.ansiDetected, c.ansiDetected) << c.ansi;
    EXPECT_EQ(session.caller.errorCorrecting, c.errorFlag) << c.errorCorrecting;
    AfterStartUp();
    WriteSfdoors();
    lines[5] = c.speedWritten;
    lines[21] = c.errorWritten;
    EXPECT_EQ(ReadFile("SFDOORS.DAT"), Joined(lines, 32)) << c.speed;
  }
}

// Line 16 is held times 60 but goes back as the number the board wrote.
TEST_F(SfdoorsTest, LineSixteenGoesBackAsRead) {
  // " 2.5" is held as 2.5 * 60 = 150, and 150 / 60 in whole numbers writes "2". The largest case,
  // 60000000, needs the 32-bit field.
  struct Case {
    const char* line;
    int32_t held;
    const char* written;
  } cases[] = {{"2", 120, "2"}, {"-3", -180, "-3"}, {" 2.5", 150, "2"}, {"", 0, "0"}, {"1000000", 60000000, "1000000"}};
  for (const Case& c : cases) {
    session = Session{};
    std::vector<std::string> lines = Remote();
    lines[16] = c.line;
    ReadSfdoors(Joined(lines, 32));
    EXPECT_EQ(carried.line16, c.held) << c.line;
    AfterStartUp();
    WriteSfdoors();
    lines[16] = c.written;
    EXPECT_EQ(ReadFile("SFDOORS.DAT"), Joined(lines, 32)) << c.line;
  }
}

TEST_F(SfdoorsTest, ShortFileAndOversizedNumbers) {
  // 32768 is one above the 16-bit maximum and is held at 32767. The lines after the second read as
  // empty, hence "LOCAL" and "0:0".
  ReadSfdoors(Lf({"32768", "SOMEONE"}));
  EXPECT_EQ(session.caller.userRecordNumber, 32767);
  EXPECT_EQ(session.caller.userName, "SOMEONE");
  EXPECT_EQ(session.caller.baudText, "LOCAL");
  EXPECT_EQ(session.caller.callStartText, "0:0");
  EXPECT_EQ(session.caller.lastLineText, "");
}
