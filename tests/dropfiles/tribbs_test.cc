#include "dropfiles/tribbs.h"

#include <vector>

#include "line_family_fixture.h"

class TribbsTest : public LineFamilyTest {
 protected:
  static std::vector<std::string> Remote() {
    return {"",       "23",      "JOHN DOE", "SECRET", "40", "N", "Y", "55", "555-1234",
            "SPRINGFIELD, IL", "05/05/65", "2", "1", "28800", "38400", "Y", "Y",
            "THE TRIBE BBS", "JANE SYSOP"};
  }
  static std::string Joined(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string bytes;
    for (size_t n = 1; n < lines.size(); ++n) bytes += lines[n] + end;
    return bytes;
  }
  static void ReadTribbs(const std::string& bytes) {
    DoorTest::WriteFile("TRIBBS.SYS", bytes);
    session.dropFilePath = "TRIBBS.SYS";
    ReadTribbsSys();
  }
};

TEST_F(TribbsTest, ReadsARemoteCallerAndWritesItBackUnchanged) {
  std::vector<std::string> lines = Remote();
  ReadTribbs(Joined(lines, "\n"));

  EXPECT_EQ(session.dropFileKind, kKindTribbsSys);
  EXPECT_EQ(session.userRecordNumber, 23);
  EXPECT_EQ(session.userName, "JOHN DOE");
  EXPECT_EQ(session.userFirstName, "JOHN");
  EXPECT_EQ(session.userPassword, "SECRET");
  EXPECT_EQ(session.securityLevel, 40);
  EXPECT_EQ(session.expertText, "N");
  EXPECT_EQ(session.ansiDetected, -1);
  EXPECT_EQ(session.minutesLeft, 55);
  EXPECT_EQ(session.homePhone, "555-1234");
  EXPECT_EQ(session.userCity, "SPRINGFIELD, IL");
  EXPECT_EQ(session.birthDate, "05/05/65");
  EXPECT_EQ(session.nodeNumber, 2);
  EXPECT_EQ(session.comPort, 1);
  EXPECT_EQ(session.baudText, "28800");
  EXPECT_EQ(session.lockedBaudText, "38400");
  EXPECT_EQ(session.tribbsLine15, "Y");
  EXPECT_EQ(session.errorCorrecting, -1);
  EXPECT_EQ(session.dropBbsName, "THE TRIBE BBS");
  EXPECT_EQ(session.sysopName, "JANE SYSOP");
  EXPECT_EQ(session.screenOn, -1);
  EXPECT_EQ(session.callStartText, "12:34");
  EXPECT_EQ(session.callStartMinute, 12 * 60 + 34);
  EXPECT_EQ(session.timesOn, 1);
  EXPECT_EQ(session.lastCallDate, "01-01-80");

  AfterStartUp();
  WriteTribbsSys();
  EXPECT_EQ(ReadFile("TRIBBS.SYS"), Joined(lines));
}

// Only the expert, ANSI, error-correcting and sysop lines are trimmed; the rest stay as written.
TEST_F(TribbsTest, LinesAreTakenAsTheyStand) {
  std::vector<std::string> lines = Remote();
  lines[2] = "JOHN DOE ";
  lines[5] = " Y ";
  lines[6] = " Y";
  lines[9] = " SPRINGFIELD";
  lines[16] = "Y ";
  lines[18] = "  JANE SYSOP  ";
  ReadTribbs(Joined(lines));
  EXPECT_EQ(session.userName, "JOHN DOE ");
  EXPECT_EQ(session.expertText, "Y");
  EXPECT_EQ(session.ansiDetected, -1);
  EXPECT_EQ(session.userCity, " SPRINGFIELD");
  EXPECT_EQ(session.errorCorrecting, -1);
  EXPECT_EQ(session.sysopName, "JANE SYSOP");
}

TEST_F(TribbsTest, LocalCallerWritesZeroSpeeds) {
  std::vector<std::string> lines = Remote();
  lines[6] = "N";
  lines[13] = "0";
  lines[14] = "0";
  lines[16] = "N";
  ReadTribbs(Joined(lines));
  EXPECT_EQ(session.baudText, "LOCAL");
  EXPECT_EQ(session.lockedBaudText, "LOCAL");
  EXPECT_EQ(session.ansiDetected, 0);
  EXPECT_EQ(session.errorCorrecting, 0);
  AfterStartUp();
  EXPECT_EQ(session.localMode, 1);
  session.ansiDetected = -1;  // the application forces it after start-up
  WriteTribbsSys();
  lines[6] = "Y";
  EXPECT_EQ(ReadFile("TRIBBS.SYS"), Joined(lines));
}

// An unlocked port ("0") takes the connect speed, and goes back as that speed.
TEST_F(TribbsTest, UnlockedPortTakesTheConnectSpeed) {
  std::vector<std::string> lines = Remote();
  lines[14] = "0";
  ReadTribbs(Joined(lines));
  EXPECT_EQ(session.lockedBaudText, "28800");
  AfterStartUp();
  WriteTribbsSys();
  lines[14] = "28800";
  EXPECT_EQ(ReadFile("TRIBBS.SYS"), Joined(lines));
}

// The error-correcting line follows this family's -1 convention: a 1 left by another family
// writes "N".
TEST_F(TribbsTest, NameWithoutSpaceAndFlagConvention) {
  std::vector<std::string> lines = Remote();
  lines[2] = "ZAPHOD";
  ReadTribbs(Joined(lines));
  EXPECT_EQ(session.userFirstName, "");
  AfterStartUp();
  EXPECT_EQ(session.userFirstName, "");
  session.errorCorrecting = 1;
  WriteTribbsSys();
  lines[16] = "N";
  EXPECT_EQ(ReadFile("TRIBBS.SYS"), Joined(lines));
}

TEST_F(TribbsTest, ShortFile) {
  ReadTribbs("5\r\nJOHN DOE\r\n");
  EXPECT_EQ(session.userRecordNumber, 5);
  EXPECT_EQ(session.userFirstName, "JOHN");
  EXPECT_EQ(session.baudText, "");
  EXPECT_EQ(session.sysopName, "");
  AfterStartUp();
  EXPECT_EQ(session.localMode, 0);
  WriteTribbsSys();
  EXPECT_EQ(ReadFile("TRIBBS.SYS"), Crlf({"5", "JOHN DOE", "", "0", "", "N", "0", "", "", "", "0", "0",
                                          "", "", "", "N", "", ""}));
}
