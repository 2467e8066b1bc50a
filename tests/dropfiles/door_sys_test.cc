#include "dropfiles/door_sys.h"

#include <sys/stat.h>

#include <csignal>

#include <filesystem>

#include "dropfiles/door_session.h"
#include "dropfiles/drop_file_exists.h"
#include "platform/files.h"
#include "runtime/runtime_fixture.h"

namespace {

class DoorSysTest : public RuntimeTest {
 protected:
  // Reads name as the door's upper-cased DOOR.SYS path finds it.
  static void ReadAs(const std::string& name, const std::string& bytes) {
    WriteFile(name, bytes);
    session.dropFilePath = "DOOR.SYS";
    ReadDoorSys();
  }
};

TEST_F(DoorSysTest, ReadsEveryFieldOfARemoteCallersFile) {
  ReadAs("door.sys", Joined(DoorSysLines(), 1, 52, "\n"));
  EXPECT_EQ(session.dropFileKind, kKindDoorSys);
  EXPECT_EQ(session.doorSysLinesRead, 52);
  EXPECT_EQ(session.comPort, 1);
  EXPECT_EQ(session.comPortText, "COM1:");
  EXPECT_EQ(session.baudText, "38400");
  EXPECT_EQ(session.baudLineText, "38400");
  EXPECT_EQ(session.localMode, 0);
  EXPECT_EQ(session.parityDataBits, 8);
  EXPECT_EQ(session.nodeNumber, 1);
  EXPECT_EQ(session.screenOn, -1);  // " Y": blanks are trimmed before the comparison
  EXPECT_EQ(session.printerOn, 0);
  EXPECT_EQ(session.pageBell, -1);
  EXPECT_EQ(session.userName, "John Smith");
  EXPECT_EQ(session.userPassword, "SECRET");
  EXPECT_EQ(session.securityLevel, 50);
  EXPECT_EQ(session.timesOn, 12);
  EXPECT_EQ(session.lastCallDate, "01-02-93");
  EXPECT_EQ(session.secondsLeftText, "3600");
  EXPECT_EQ(session.minutesLeft, 60);
  EXPECT_EQ(session.ansiOn, -1);
  EXPECT_EQ(session.pageLength, 24);
  EXPECT_EQ(session.userAlias, "");
  EXPECT_EQ(session.errorCorrecting, 1);
  EXPECT_EQ(session.maxDailyDownloadK, 1024);
  EXPECT_EQ(session.callStartText, "12:05");
  EXPECT_EQ(session.callStartMinute, 12 * 60 + 5);
  EXPECT_EQ(session.messagesLeft, 2);
}

TEST_F(DoorSysTest, LineOneDecidesPortAndLocalSession) {
  struct Case {
    const char* line1;
    int16_t comPort;
    const char* baudText;
    int16_t localMode;
  } cases[] = {
      {"COM1:", 1, "38400", 0}, {"COM4:", 4, "38400", 0}, {"COM1", 0, "LOCAL", 1},
      {"com1:", 0, "LOCAL", 1}, {"COM0:", 0, "LOCAL", 1}, {"COM5:", 0, "LOCAL", 1},
  };
  for (const Case& c : cases) {
    session = DoorSession{};
    std::vector<std::string> lines = DoorSysLines();
    lines[1] = c.line1;
    ReadAs("DOOR.SYS", Joined(lines, 1, 52, "\r\n"));
    EXPECT_EQ(session.comPort, c.comPort) << c.line1;
    EXPECT_EQ(session.baudText, c.baudText) << c.line1;
    EXPECT_EQ(session.localMode, c.localMode) << c.line1;
    EXPECT_EQ(session.baudLineText, "38400") << c.line1;
    WriteDoorSys();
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
  session.timeRemaining = 42;
  WriteDoorSys();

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
  EXPECT_EQ(session.doorSysLinesRead, 31);
  EXPECT_EQ(session.birthDate, "");
  EXPECT_EQ(session.maxDailyFiles, 0);
  EXPECT_EQ(session.errorCorrecting, 0);
  EXPECT_EQ(session.callStartText, "12:34");
  EXPECT_EQ(session.callStartMinute, 12 * 60 + 34);

  session.timeRemaining = 7;
  WriteDoorSys();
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
    session = DoorSession{};
    std::vector<std::string> lines = DoorSysLines();
    lines[37] = "02:00";
    ReadAs("DOOR.SYS", Joined(lines, 1, c.linesRead, "\r\n"));
    WriteDoorSys();
    std::vector<std::string> written = SplitTextLines(ReadFile("DOOR.SYS"));
    EXPECT_EQ(written.size(), c.linesWritten) << c.linesRead;
    if (c.linesRead >= 37 && written.size() >= 37) {
      EXPECT_EQ(written[37 - 1], "02:00") << c.linesRead;
    }
  }
}

TEST_F(DoorSysTest, WriterPutsBackFlagsAndNumbersAsTheDoorHoldsThem) {
  std::vector<std::string> lines = DoorSysLines();
  lines[7] = "y";  // lower case is not "Y"
  lines[24] = " 5";
  lines[15] = "32768";  // beyond 16 bits is still a 32-bit security level
  lines[46] = "32768";  // a 16-bit line is clamped
  ReadAs("DOOR.SYS", Joined(lines, 1, 52, "\r\n"));
  session.errorCorrecting = -1;  // as a -1/0 family would set it
  session.conferenceExitedText = "  9";
  session.pageBell = 0;  // the sysop toggled it
  WriteDoorSys();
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
  session.dropFilePath = "DOOR.SYS";
  ReadDoorSys();
  EXPECT_EQ(ReadFile("door.sys"), bytes);
  EXPECT_EQ(std::filesystem::last_write_time("door.sys"), before);
  EXPECT_FALSE(std::filesystem::exists("LINTEL.ERR"));
}

// The notice first, then the error screen over it, the log line, exit code 0; nothing created.
TEST_F(DoorSysTest, MissingFileShowsTheNoticeThenEndsInTheErrorTrap) {
  session.dropFilePath = "DOOR.SYS";
  std::string notice;
  WaitFakeSchedule(ClockMonotonicMs() + 1000, [&] { notice = ScreenRow(19); });
  EXPECT_EQ(ExitCodeOf([] { ReadDoorSys(); }), 0);
  EXPECT_EQ(notice.substr(19, 27), "Error reading System File!!");
  EXPECT_EQ(ScreenRow(20).substr(19, 31), "File not found  Aborting.......");
  EXPECT_TRUE(LogHas("Lintel: ERROR #  53  in Line 30  ON "));
  EXPECT_FALSE(std::filesystem::exists("DOOR.SYS"));
}

TEST_F(DoorSysTest, AKeyEndsTheNoticeWaitEarly) {
  session.dropFilePath = "DOOR.SYS";
  KeyboardFakePress(" ");
  int64_t start = ClockMonotonicMs();
  ExitCodeOf([] { dropFileExists("DOOR.SYS", 30); });
  // The notice's 3 s were cut short; the trap's own 2 s wait is all that is left.
  EXPECT_LT(ClockMonotonicMs() - start, 2500);
  EXPECT_TRUE(LogHas(" 53  in Line 30 "));
}

// The board hanging up while the notice shows must not make the shutdown write a DOOR.SYS
// out of nothing; the trap still logs the failure.
TEST_F(DoorSysTest, HangUpDuringTheNoticeCreatesNoFile) {
  session.dropFilePath = "DOOR.SYS";
  SerialOpen(1, 0, 8, 'N', 0, true);
  CarrierWatchArm();
  WaitFakeSchedule(ClockMonotonicMs() + 500, [] { SignalFakeRaise(SIGHUP); });
  WaitFakeSchedule(ClockMonotonicMs() + 600, [] { SerialFakeHangUp(); });
  EXPECT_EQ(ExitCodeOf([] { ReadDoorSys(); }), 0);
  EXPECT_FALSE(std::filesystem::exists("DOOR.SYS"));
  EXPECT_TRUE(LogHas("#  53  in Line 30 "));
  EXPECT_FALSE(SerialIsOpen());
}

}  // namespace
