#include "dropfiles/door_sys.h"

#include <sys/stat.h>

#include <filesystem>

#include "line_family_fixture.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "tests/board_files.h"

namespace {

class DoorSysTest : public LineFamilyTest {
 protected:
  // Reads name as the door's upper-cased DOOR.SYS path finds it.
  void ReadAs(const std::string& name, const std::string& bytes) {
    WriteFile(name, bytes);
    carried = ReadDoorSys("DOOR.SYS", session);
  }
  void WriteBack() { WriteDoorSys("DOOR.SYS", session, carried); }
  DoorSysCarried carried;
};

TEST_F(DoorSysTest, ReadsEveryFieldOfARemoteCallersFile) {
  ReadAs("door.sys", Joined(DoorSysLines(), 1, 52, "\n"));
  EXPECT_EQ(carried.linesRead, 52);
  EXPECT_EQ(session.caller.comPort, 1);
  EXPECT_EQ(session.caller.comPortText, "COM1:");
  EXPECT_EQ(session.caller.baudText, "38400");
  EXPECT_EQ(carried.baudLineText, "38400");
  EXPECT_FALSE(session.caller.localMode);
  EXPECT_EQ(carried.parityDataBits, 8);
  EXPECT_EQ(session.caller.nodeNumber, 1);
  EXPECT_TRUE(session.sysop.screenOn);  // " Y": blanks are trimmed before the comparison
  EXPECT_FALSE(session.sysop.printerOn);
  EXPECT_TRUE(session.sysop.pageBell);
  EXPECT_EQ(session.caller.userName, "John Smith");
  EXPECT_EQ(session.caller.userPassword, "SECRET");
  EXPECT_EQ(session.caller.securityLevel, 50);
  EXPECT_EQ(session.caller.timesOn, 12);
  EXPECT_EQ(session.caller.lastCallDate, "01-02-93");
  EXPECT_EQ(carried.secondsLeftText, "3600");
  EXPECT_EQ(session.caller.minutesLeft, 60);
  EXPECT_TRUE(session.caller.ansiOn);
  EXPECT_EQ(session.caller.pageLength, 24);
  EXPECT_EQ(session.caller.userAlias, "");
  EXPECT_TRUE(session.caller.errorCorrecting);
  EXPECT_EQ(session.caller.maxDailyDownloadK, 1024);
  EXPECT_EQ(session.caller.callStartText, "12:05");
  EXPECT_EQ(session.caller.callStartMinute, 12 * 60 + 5);
  EXPECT_EQ(session.caller.messagesLeft, 2);
}

TEST_F(DoorSysTest, LineOneDecidesPortAndLocalSession) {
  struct Case {
    const char* line1;
    int16_t comPort;
    const char* baudText;
    bool localMode;
  } cases[] = {
      // Boards write the port with or without the colon, in either case, for remote callers.
      {"COM1:", 1, "38400", false}, {"COM4:", 4, "38400", false}, {"COM2", 2, "38400", false},
      {"com1:", 1, "38400", false}, {"Com3", 3, "38400", false},  {"COM0:", 0, "LOCAL", true},
      {"COM0", 0, "LOCAL", true},   {"COM5:", 0, "LOCAL", true},  {"COM1::", 0, "LOCAL", true},
      {"COM", 0, "LOCAL", true},    {"2", 0, "LOCAL", true},      {"", 0, "LOCAL", true},
      {"LOCAL", 0, "LOCAL", true},
  };
  for (const Case& c : cases) {
    session = Session{};
    std::vector<std::string> lines = DoorSysLines();
    lines[1] = c.line1;
    ReadAs("DOOR.SYS", Joined(lines, 1, 52, "\r\n"));
    EXPECT_EQ(session.caller.comPort, c.comPort) << c.line1;
    EXPECT_EQ(session.caller.baudText, c.baudText) << c.line1;
    EXPECT_EQ(session.caller.localMode, c.localMode) << c.line1;
    EXPECT_EQ(carried.baudLineText, "38400") << c.line1;
    WriteBack();
    EXPECT_EQ(ReadFile("DOOR.SYS").substr(0, std::string(c.line1).size() + 2), std::string(c.line1) + "\r\n");
  }
}

// A 52-line file read and written back keeps every line but the two the door changes: the time
// left (line 19) and the date normalised to dashes (line 17). The empty alias on line 36 does not
// cut the file short, the LF-only lines come back as CR LF and the name on disk stays lower case.
TEST_F(DoorSysTest, LongFileComesBackWholeWithTheTimeLeft) {
  std::vector<std::string> lines = DoorSysLines();
  ReadAs("door.sys", Joined(lines, 1, 52, "\n"));
  chmod("door.sys", 0640);
  session.time.timeRemaining = 42;
  WriteBack();

  lines[3] = "8";
  lines[6] = "Y";
  lines[17] = "01-02-93";
  lines[19] = "42";
  EXPECT_EQ(ReadFile("door.sys"), Joined(lines, 1, 52, "\r\n"));
  EXPECT_FALSE(std::filesystem::exists("DOOR.SYS"));  // rewritten under the name it has on disk
  struct stat info {};
  ASSERT_EQ(stat("door.sys", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A file that was short when read is written in the short form: 31 lines, a Ctrl-Z after them,
// the current time for the missing line 44, and a 32-line file back (line 33 empty stops it).
TEST_F(DoorSysTest, ShortFileComesBackShort) {
  std::vector<std::string> lines = DoorSysLines();
  ReadAs("DOOR.SYS", Joined(lines, 1, 31, "\r\n") + "\x1a" + "junk\r\n");
  EXPECT_EQ(carried.linesRead, 31);
  EXPECT_EQ(session.caller.birthDate, "");
  EXPECT_EQ(carried.maxDailyFiles, 0);
  EXPECT_FALSE(session.caller.errorCorrecting);
  EXPECT_EQ(session.caller.callStartText, "12:34");
  EXPECT_EQ(session.caller.callStartMinute, 12 * 60 + 34);

  session.time.timeRemaining = 7;
  WriteBack();
  lines[3] = "8";
  lines[6] = "Y";
  lines[17] = "01-02-93";
  lines[19] = "7";
  EXPECT_EQ(ReadFile("DOOR.SYS"), Joined(lines, 1, 31, "\r\n") + "\r\n");
}

// The short form cuts only a file that lacked some of lines 33 to 37: one that had them all comes
// back whole, its event time on line 37 kept even with the alias on line 36 empty.
TEST_F(DoorSysTest, ShortFormOnlyForAFileWithoutAllOfLines33To37) {
  struct Case {
    size_t linesRead;
    size_t linesWritten;
  } cases[] = {{35, 35}, {36, 35}, {37, 52}, {38, 52}};
  for (const Case& c : cases) {
    session = Session{};
    std::vector<std::string> lines = DoorSysLines();
    lines[37] = "02:00";
    ReadAs("DOOR.SYS", Joined(lines, 1, c.linesRead, "\r\n"));
    WriteBack();
    std::vector<std::string> written = SplitTextLines(ReadFile("DOOR.SYS"));
    EXPECT_EQ(written.size(), c.linesWritten) << c.linesRead;
    if (c.linesRead >= 37 && written.size() >= 37) {
      EXPECT_EQ(written[37 - 1], "02:00") << c.linesRead;
    }
  }
}

// Line 17 in the forms boards write: a date becomes MM-DD-YY (the year's last two digits), and
// a line that is no date (WWIV's "Never." for a first call, an empty line) goes back as it came.
TEST_F(DoorSysTest, LastCallDateInEachFormAndWrittenBackAsHeld) {
  struct Case {
    const char* line17;
    const char* held;
  } cases[] = {
      {"01/02/93", "01-02-93"},   {"01-02-2027", "01-02-27"}, {"12/20/26", "12-20-26"},
      {"12-31-1999", "12-31-99"}, {"Never.", "Never."},       {"", ""},
      {"1/2/93", "1/2/93"},       {"01/02/9x", "01/02/9x"},   {"01/02/199", "01/02/199"},
  };
  for (const Case& c : cases) {
    session = Session{};
    std::vector<std::string> lines = DoorSysLines();
    lines[17] = c.line17;
    ReadAs("DOOR.SYS", Joined(lines, 1, 52, "\r\n"));
    EXPECT_EQ(session.caller.lastCallDate, c.held) << c.line17;
    WriteBack();
    EXPECT_EQ(SplitTextLines(ReadFile("DOOR.SYS"))[17 - 1], c.held) << c.line17;
  }
}

// WWIV's own door.sys (LF only, "Never." on lines 17 and 43) comes back line for line, CR LF,
// with only the time left changed.
TEST_F(DoorSysTest, WwivsFileComesBackAsItWasButTheTimeLeft) {
  ReadAs("door.sys", std::string(kWwivDoorSys));
  EXPECT_EQ(session.caller.lastCallDate, "Never.");
  session.time.timeRemaining = 250;
  WriteBack();
  std::vector<std::string> expected = SplitTextLines(std::string(kWwivDoorSys));
  expected[19 - 1] = "250";
  EXPECT_EQ(SplitTextLines(ReadFile("door.sys")), expected);
  EXPECT_EQ(ReadFile("door.sys").find('\n'), ReadFile("door.sys").find("\r\n") + 1);
}

TEST_F(DoorSysTest, WriterPutsBackFlagsAndNumbersAsTheDoorHoldsThem) {
  std::vector<std::string> lines = DoorSysLines();
  lines[7] = "y";  // lower case is not "Y"
  lines[24] = " 5";
  lines[15] = "32768";  // beyond 16 bits is still a 32-bit security level
  lines[46] = "32768";  // a 16-bit line is clamped
  ReadAs("DOOR.SYS", Joined(lines, 1, 52, "\r\n"));
  session.caller.errorCorrecting = false;  // written from the flag held, not the line read
  session.caller.conferenceExitedText = "  9";
  session.sysop.pageBell = false;  // the sysop toggled it
  WriteBack();
  std::vector<std::string> written = SplitTextLines(ReadFile("DOOR.SYS"));
  ASSERT_EQ(written.size(), 52u);
  EXPECT_EQ(written[7 - 1], "N");
  EXPECT_EQ(written[8 - 1], "N");
  EXPECT_EQ(written[15 - 1], "32768");
  EXPECT_EQ(written[24 - 1], "9");
  EXPECT_EQ(written[38 - 1], "N");
  EXPECT_EQ(written[46 - 1], "32767");
}

TEST_F(DoorSysTest, ReadingLeavesTheFileAsItWas) {
  const std::string bytes = Joined(DoorSysLines(), 1, 20, "\n");
  WriteFile("door.sys", bytes);
  auto before = std::filesystem::last_write_time("door.sys");
  ReadDoorSys("DOOR.SYS", session);
  EXPECT_EQ(ReadFile("door.sys"), bytes);
  EXPECT_EQ(std::filesystem::last_write_time("door.sys"), before);
  EXPECT_FALSE(std::filesystem::exists("LINTEL.ERR"));
}

// A missing file is told to start-up with the family's tag; the reader itself shows nothing,
// waits for nothing and creates nothing (start-up shows the notice and ends in the error trap).
TEST_F(DoorSysTest, MissingFileThrowsWithTheTagAndCreatesNothing) {
  int64_t start = ClockMonotonicMs();
  int16_t tag = 0;
  try {
    ReadThroughTable(Family::DoorSys, "DOOR.SYS");
    ADD_FAILURE() << "read a missing file";
  } catch (const DropFailure& missing) {
    EXPECT_EQ(missing.end, DropEnd::Missing);
    EXPECT_EQ(missing.error, DoorError::FileNotFound);
    tag = missing.tag;
  }
  EXPECT_EQ(tag, 30);
  EXPECT_EQ(ClockMonotonicMs(), start);
  EXPECT_EQ(ScreenBellCount(), 0);
  EXPECT_EQ(ScreenRow(19).find("Error"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("DOOR.SYS"));
  EXPECT_FALSE(std::filesystem::exists("door.sys"));
}

}  // namespace
