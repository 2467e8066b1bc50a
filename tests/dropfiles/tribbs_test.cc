/*
 * Checks how TRIBBS.SYS, a file of 18 lines, is read and written again. ReadTribbs puts the text
 * on disk and fills session and carried; the tests then compare fields. For a write-back they call
 * AfterStartUp, sometimes change the session as an application would, and compare the file from
 * WriteTribbs byte for byte. Several lines are written from session values, so the result can
 * differ from the text that was read.
 */
#include "dropfiles/tribbs.h"

#include <vector>

#include "line_family_fixture.h"

class TribbsTest : public LineFamilyTest {
 protected:
  // Element 0 is a filler, so lines[n] is line n of the file.
  static std::vector<std::string> Remote() {
    return {"",          "23",
            "JOHN DOE",  "SECRET",
            "40",        "N",
            "Y",         "55",
            "555-1234",  "SPRINGFIELD, IL",
            "05/05/65",  "2",
            "1",         "28800",
            "38400",     "Y",
            "Y",         "THE TRIBE BBS",
            "JANE SYSOP"};
  }
  // Joins everything after the filler. There is no count as the layout has no optional last line.
  static std::string Joined(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string bytes;
    for (size_t n = 1; n < lines.size(); ++n) bytes += lines[n] + end;
    return bytes;
  }
  void ReadTribbs(const std::string& bytes) {
    DoorTest::WriteFile("TRIBBS.SYS", bytes);
    carried = ReadTribbsSys("TRIBBS.SYS", session);
  }
  void WriteTribbs() { WriteTribbsSys("TRIBBS.SYS", session, carried); }
  TribbsCarried carried;
};

TEST_F(TribbsTest, ReadsARemoteCallerAndWritesItBackUnchanged) {
  std::vector<std::string> lines = Remote();
  ReadTribbs(Joined(lines, "\n"));

  EXPECT_EQ(session.caller.userRecordNumber, 23);
  EXPECT_EQ(session.caller.userName, "JOHN DOE");
  EXPECT_EQ(session.caller.userFirstName, "JOHN");
  EXPECT_EQ(session.caller.userPassword, "SECRET");
  EXPECT_EQ(session.caller.securityLevel, 40);
  EXPECT_EQ(session.caller.expertText, "N");
  EXPECT_TRUE(session.caller.ansiDetected);
  EXPECT_EQ(session.caller.minutesLeft, 55);
  EXPECT_EQ(session.caller.homePhone, "555-1234");
  EXPECT_EQ(session.caller.userCity, "SPRINGFIELD, IL");
  EXPECT_EQ(session.caller.birthDate, "05/05/65");
  EXPECT_EQ(session.caller.nodeNumber, 2);
  EXPECT_EQ(session.caller.comPort, 1);
  EXPECT_EQ(session.caller.baudText, "28800");
  EXPECT_EQ(session.caller.lockedBaudText, "38400");
  EXPECT_EQ(carried.line15, "Y");
  EXPECT_TRUE(session.caller.errorCorrecting);
  EXPECT_EQ(session.caller.dropBbsName, "THE TRIBE BBS");
  EXPECT_EQ(session.config.sysopName, "JANE SYSOP");
  EXPECT_TRUE(session.sysop.screenOn);
  // The file has no logon time, so the call start is 12:34, minute 754 of the day.
  EXPECT_EQ(session.caller.callStartText, "12:34");
  EXPECT_EQ(session.caller.callStartMinute, 12 * 60 + 34);
  EXPECT_EQ(session.caller.timesOn, 1);
  EXPECT_EQ(session.caller.lastCallDate, "01-01-80");

  AfterStartUp();
  WriteTribbs();
  EXPECT_EQ(ReadFile("TRIBBS.SYS"), Joined(lines));
}

// Only the expert, ANSI, error-correcting and sysop lines are trimmed; the rest stay as written.
TEST_F(TribbsTest, LinesAreTakenAsTheyStand) {
  // The blanks sit before, after and on both sides of the values, so trimming at one end only
  // would fail. The name and city keep theirs.
  std::vector<std::string> lines = Remote();
  lines[2] = "JOHN DOE ";
  lines[5] = " Y ";
  lines[6] = " Y";
  lines[9] = " SPRINGFIELD";
  lines[16] = "Y ";
  lines[18] = "  JANE SYSOP  ";
  ReadTribbs(Joined(lines));
  EXPECT_EQ(session.caller.userName, "JOHN DOE ");
  EXPECT_EQ(session.caller.expertText, "Y");
  EXPECT_TRUE(session.caller.ansiDetected);
  EXPECT_EQ(session.caller.userCity, " SPRINGFIELD");
  EXPECT_TRUE(session.caller.errorCorrecting);
  EXPECT_EQ(session.config.sysopName, "JANE SYSOP");
}

TEST_F(TribbsTest, LocalCallerWritesZeroSpeeds) {
  std::vector<std::string> lines = Remote();
  lines[6] = "N";
  lines[13] = "0";
  lines[14] = "0";
  lines[16] = "N";
  ReadTribbs(Joined(lines));
  // A speed of "0" is held as the word "LOCAL" and has to turn back into "0" on writing.
  EXPECT_EQ(session.caller.baudText, "LOCAL");
  EXPECT_EQ(session.caller.lockedBaudText, "LOCAL");
  EXPECT_FALSE(session.caller.ansiDetected);
  EXPECT_FALSE(session.caller.errorCorrecting);
  AfterStartUp();
  EXPECT_TRUE(session.caller.localMode);
  session.caller.ansiDetected = true;  // the application forces it after start-up
  WriteTribbs();
  lines[6] = "Y";
  EXPECT_EQ(ReadFile("TRIBBS.SYS"), Joined(lines));
}

// An unlocked port ("0") takes the connect speed, and goes back as that speed.
TEST_F(TribbsTest, UnlockedPortTakesTheConnectSpeed) {
  std::vector<std::string> lines = Remote();
  lines[14] = "0";
  ReadTribbs(Joined(lines));
  EXPECT_EQ(session.caller.lockedBaudText, "28800");
  AfterStartUp();
  WriteTribbs();
  lines[14] = "28800";
  EXPECT_EQ(ReadFile("TRIBBS.SYS"), Joined(lines));
}

// The error-correcting line is written from the flag the session holds, not from the line read.
TEST_F(TribbsTest, NameWithoutSpaceAndFlagConvention) {
  std::vector<std::string> lines = Remote();
  lines[2] = "ZAPHOD";
  ReadTribbs(Joined(lines));
  // Without a space there is no first name, and the whole name is not used in its place.
  // AfterStartUp leaves it empty too.
  EXPECT_EQ(session.caller.userFirstName, "");
  AfterStartUp();
  EXPECT_EQ(session.caller.userFirstName, "");
  session.caller.errorCorrecting = false;
  WriteTribbs();
  lines[16] = "N";
  EXPECT_EQ(ReadFile("TRIBBS.SYS"), Joined(lines));
}

TEST_F(TribbsTest, ShortFile) {
  ReadTribbs("5\r\nJOHN DOE\r\n");
  EXPECT_EQ(session.caller.userRecordNumber, 5);
  EXPECT_EQ(session.caller.userFirstName, "JOHN");
  // A missing speed line stays empty and is not taken for "0", so the caller does not count as
  // local after start-up.
  EXPECT_EQ(session.caller.baudText, "");
  EXPECT_EQ(session.config.sysopName, "");
  AfterStartUp();
  EXPECT_FALSE(session.caller.localMode);
  WriteTribbs();
  EXPECT_EQ(ReadFile("TRIBBS.SYS"),
            Crlf({"5", "JOHN DOE", "", "0", "", "N", "0", "", "", "", "0", "0", "", "", "", "N", "", ""}));
}
