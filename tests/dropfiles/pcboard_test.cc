#include "dropfiles/pcboard.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "platform/failure.h"  // before the fixture, whose ExitCodeOf names DoorExit
#include "door_fixture.h"
#include "dropfiles/numbers.h"
#include "tests/dropfiles/pcboard_fixture.h"

using namespace pcb_fixture;

namespace {

class PcboardTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    unsetenv("PCBDAT");
  }
  void TearDown() override {
    unsetenv("PCBDAT");
    DoorTest::TearDown();
  }
  // The files of a PCBOARD.SYS caller, written the way a Linux board names them (lower case),
  // while the door asks for the upper-cased path as start-up gives it.
  void WritePcboardFiles(const std::string& pcboardSys, const std::string& usersLine = "USERS") {
    WriteFile("pcboard.sys", pcboardSys);
    WriteFile("pcboard.dat", PcboardDat(usersLine));
    WriteFile("users", UsersFile());
  }
  std::string DropPath(const std::string& name) { return UpperCase(dir_ + "/" + name); }
  // Reads, then sets the time figures the status line would have left, so that nothing changed.
  void ReadAsIs(void (*reader)()) {
    reader();
    session.timeRemaining = session.minutesLeft;
  }
};

DoorFailure FailureOf(void (*reader)()) {
  try {
    reader();
  } catch (const DoorFailure& failure) {
    return failure;
  }
  ADD_FAILURE() << "reader did not fail";
  return {};
}

TEST_F(PcboardTest, PcboardSysRemoteCallerFillsTheSession) {
  WritePcboardFiles(PcboardSysRemote());
  session.dropFilePath = DropPath("PCBOARD.SYS");
  ReadPcboardSys();

  EXPECT_EQ(session.dropFileKind, kKindPcboardSys);
  // PCBOARD.SYS
  EXPECT_EQ(session.screenOn, -1);
  EXPECT_EQ(session.printerOn, 0);
  EXPECT_EQ(session.pageBell, 0);
  EXPECT_EQ(session.callerAlarm, -1);
  EXPECT_EQ(session.sysopExitFlag, "");
  EXPECT_EQ(session.errorCorrecting, 1);
  EXPECT_EQ(session.graphicsText, "Y");
  EXPECT_EQ(session.ansiOn, -1);
  EXPECT_EQ(session.nodeChatText, "A");
  EXPECT_EQ(session.lockedBaudText, "38400");
  EXPECT_EQ(session.baudText, "28800");
  EXPECT_EQ(session.userRecordNumber, 2);
  EXPECT_EQ(session.userFirstName, "JOHN");
  EXPECT_EQ(session.userPassword, "SECRET");
  EXPECT_EQ(session.callStartMinute, 725);
  EXPECT_EQ(session.minutesUsed, 3);
  EXPECT_EQ(session.callStartText, "12:05");
  EXPECT_EQ(session.downloadLimitBytes, 50 * 1024);
  EXPECT_EQ(session.conferenceExitedText, "\x03");
  EXPECT_EQ(session.languageText, "    ");
  EXPECT_EQ(session.userName, "JOHN Q PUBLIC");
  EXPECT_EQ(session.minutesLeft, 45);
  EXPECT_EQ(session.nodeNumber, 3);
  EXPECT_EQ(session.comPort, 1);
  // PCBOARD.DAT and the users file, record 2
  EXPECT_EQ(session.usersFilePath, "USERS");
  EXPECT_EQ(session.userCity, "SPRINGFIELD, IL");
  EXPECT_EQ(session.workPhone, "555-123-4567");
  EXPECT_EQ(session.homePhone, "555-765-4321");
  EXPECT_EQ(session.lastCallDate, "01-30-93");
  EXPECT_EQ(session.expertText, "N");
  EXPECT_EQ(session.defaultProtocol, "Z");
  EXPECT_EQ(session.lastNewFilesDate, "930129");
  EXPECT_EQ(session.securityLevel, 20);
  EXPECT_EQ(session.timesOn, 42);
  EXPECT_EQ(session.pageLength, 23);
  EXPECT_EQ(session.uploads, 4);
  EXPECT_EQ(session.downloads, 17);
  EXPECT_EQ(session.userComment, "Likes doors                   ");
  EXPECT_EQ(session.elapsedTimeOn, 12);
  EXPECT_EQ(session.expirationDate, "931231");
}

// The local console at PCBoard, whose PCBOARD.DAT names the users file by its DOS path: found
// beside PCBOARD.DAT under its file name.
TEST_F(PcboardTest, PcboardSysLocalCallerWithDosUsersPath) {
  WritePcboardFiles(PcboardSysLocal(), "C:\\PCB\\MAIN\\USERS");
  session.dropFilePath = DropPath("PCBOARD.SYS");
  ReadPcboardSys();
  EXPECT_EQ(session.baudText, "LOCAL");
  EXPECT_EQ(session.lockedBaudText, "Local");
  EXPECT_EQ(session.comPort, 0);
  EXPECT_EQ(session.errorCorrecting, 0);
  EXPECT_EQ(session.userName, "SYSOP");
  EXPECT_EQ(session.userCity, "ELSEWHERE");  // record 1
}

// A board on Linux writes its strings into NUL-filled records.
TEST_F(PcboardTest, PcboardSysNulFilledNamesAreTrimmed) {
  WritePcboardFiles(PcboardSysNulFilled());
  session.dropFilePath = DropPath("PCBOARD.SYS");
  ReadPcboardSys();
  EXPECT_EQ(session.baudText, "TELNE");
  EXPECT_EQ(session.userFirstName, "Jane");
  EXPECT_EQ(session.userName, "Jane Doe");
  EXPECT_EQ(session.userPassword, "pw");
  EXPECT_EQ(session.downloadLimitBytes, 1000 * 1024);
  EXPECT_EQ(session.minutesLeft, 90);
}

TEST_F(PcboardTest, PcboardDatComesFromPcbdatWhenSet) {
  WritePcboardFiles(PcboardSysRemote(), "/nowhere/USERS");
  std::filesystem::create_directory("main");
  WriteFile("main/PCBOARD.DAT", PcboardDat(dir_ + "/main/USERS"));
  WriteFile("main/USERS", UsersFileRecord("") + UsersFileRecord("FROM MAIN"));
  setenv("PCBDAT", (dir_ + "/main/PCBOARD.DAT").c_str(), 1);
  session.dropFilePath = DropPath("PCBOARD.SYS");
  ReadPcboardSys();
  EXPECT_EQ(session.userCity, "FROM MAIN");
}

// Read and written back with nothing changed, every byte stays, the bytes after the 128-byte
// record included.
TEST_F(PcboardTest, PcboardSysWrittenBackUnchangedKeepsEveryByte) {
  for (const std::string& original : {PcboardSysRemote(), PcboardSysLocal(), PcboardSysNulFilled()}) {
    session = DoorSession{};
    WritePcboardFiles(original);
    session.dropFilePath = DropPath("PCBOARD.SYS");
    ReadAsIs(ReadPcboardSys);
    WritePcboardSys();
    EXPECT_EQ(ReadFile("pcboard.sys"), original);
    EXPECT_FALSE(std::filesystem::exists("PCBOARD.SYS"));  // rewritten under its name on disk
  }
}

TEST_F(PcboardTest, PcboardSysWriterPutsBackTheChangedFields) {
  std::string original = PcboardSysRemote();
  Put(original, 11, "7");     // not "Y": no graphics
  Put(original, 80, " FR ");  // language with a leading blank
  WritePcboardFiles(original);
  session.dropFilePath = DropPath("PCBOARD.SYS");
  ReadPcboardSys();
  EXPECT_EQ(session.graphicsText, "N");
  EXPECT_EQ(session.ansiOn, 0);
  // What the sysop's keys and the status line changed during the run.
  session.screenOn = 0;
  session.printerOn = -1;
  session.sysopExitFlag = "X";
  session.timeRemaining = 30;
  session.minutesUsed = 11;
  WritePcboardSys();

  std::string expected = original;
  Put(expected, 0, " 0");
  Put(expected, 2, "-1");
  Put(expected, 8, "X");
  Put(expected, 11, "N");
  PutInt16(expected, 54, 11);
  PutInt16(expected, 63, 50);
  Put(expected, 80, "FR  ");
  PutInt16(expected, 109, 30);
  EXPECT_EQ(ReadFile("pcboard.sys"), expected);
  EXPECT_EQ(session.downloadLimitBytes, 50);  // the writer leaves the kilobyte figure behind
}

TEST_F(PcboardTest, EmptyConnectSpeedEndsAtOnceWritingNothing) {
  std::string pcboardSys = PcboardSysRemote();
  Put(pcboardSys, 18, "     ");
  WritePcboardFiles(pcboardSys);
  WriteFile("users.sys", UsersSys());
  for (void (*reader)() : {ReadPcboardSys, ReadUsersSys}) {
    session = DoorSession{};
    session.dropFilePath = DropPath(reader == ReadPcboardSys ? "PCBOARD.SYS" : "USERS.SYS");
    EXPECT_EQ(ExitCodeOf(reader), 0);
    EXPECT_EQ(session.userName, "");  // nothing past the speeds was taken
  }
  EXPECT_EQ(ReadFile("pcboard.sys"), pcboardSys);
  EXPECT_EQ(ReadFile("users.sys"), UsersSys());
  EXPECT_EQ(ScreenBellCount(), 0);
}

// Malformed files end in the error trap with the number of their fault, never a read past the
// end of a record.
TEST_F(PcboardTest, MalformedFilesFailWithTheirErrorNumber) {
  struct Case {
    const char* what;
    void (*spoil)();
    int16_t number;
  };
  const Case cases[] = {
      {"record number 0", [] { WriteFile("pcboard.sys", [] { auto b = PcboardSysRemote(); PutInt16(b, 23, 0); return b; }()); },
       kErrBadRecordNumber},
      {"record number -5", [] { WriteFile("pcboard.sys", [] { auto b = PcboardSysRemote(); PutInt16(b, 23, -5); return b; }()); },
       kErrBadRecordNumber},
      {"record past the users file", [] { WriteFile("pcboard.sys", [] { auto b = PcboardSysRemote(); PutInt16(b, 23, 3); return b; }()); },
       kErrInputPastEnd},
      {"users file cut inside the record", [] { WriteFile("users", UsersFile().substr(0, 799)); }, kErrInputPastEnd},
      {"users file missing", [] { std::filesystem::remove("users"); }, kErrFileNotFound},
      {"PCBOARD.DAT of 118 lines", [] { WriteFile("pcboard.dat", PcboardDat("USERS", 118)); }, kErrInputPastEnd},
      {"PCBOARD.DAT missing", [] { std::filesystem::remove("pcboard.dat"); }, kErrFileNotFound},
      {"PCBOARD.SYS of 127 bytes", [] { WriteFile("pcboard.sys", PcboardSysRemote().substr(0, 127)); }, kErrInputPastEnd},
  };
  for (const Case& c : cases) {
    session = DoorSession{};
    WritePcboardFiles(PcboardSysRemote());
    c.spoil();
    session.dropFilePath = DropPath("PCBOARD.SYS");
    DoorFailure failure = FailureOf(ReadPcboardSys);
    EXPECT_EQ(failure.number, c.number) << c.what;
    EXPECT_FALSE(failure.detail.empty()) << c.what;
  }
}

TEST_F(PcboardTest, UsersSysCallerFillsTheSession) {
  std::string pcboardSys = PcboardSysRemote();
  WritePcboardFiles(pcboardSys);
  WriteFile("users.sys", UsersSys());
  session.dropFilePath = DropPath("USERS.SYS");
  ReadUsersSys();

  EXPECT_EQ(session.dropFileKind, kKindUsersSys);
  // PCBOARD.SYS beside it, without the password, minutes used, language and full name.
  EXPECT_EQ(session.baudText, "28800");
  EXPECT_EQ(session.userFirstName, "JOHN");
  EXPECT_EQ(session.minutesLeft, 45);
  EXPECT_EQ(session.minutesUsed, 0);
  EXPECT_EQ(session.languageText, "");
  // The users file gives only its three dates.
  EXPECT_EQ(session.lastCallDate, "01-30-93");
  EXPECT_EQ(session.lastNewFilesDate, "930129");
  EXPECT_EQ(session.expirationDate, "931231");
  // USERS.SYS, its strings ended by NULs.
  EXPECT_EQ(session.userName, "John Q Public");
  EXPECT_EQ(session.userCity, "Springfield, IL");
  EXPECT_EQ(session.userPassword, "secret");
  EXPECT_EQ(session.workPhone, "555-123-4567");
  EXPECT_EQ(session.homePhone, "555-765-4321");
  EXPECT_EQ(session.expertText, "Y");
  EXPECT_EQ(session.defaultProtocol, "Z");
  EXPECT_EQ(session.securityLevel, 110);
  EXPECT_EQ(session.timesOn, 42);
  EXPECT_EQ(session.pageLength, 24);
  EXPECT_EQ(session.uploads, 4);
  EXPECT_EQ(session.downloads, 17);
  EXPECT_EQ(session.dailyDownloadBytes, 123456);
  EXPECT_EQ(session.userComment, "Likes doors");
  EXPECT_EQ(session.elapsedTimeOn, 12);
  EXPECT_EQ(session.lastConference, 7);
  EXPECT_EQ(session.totalDownloadBytes, 9876543);
  EXPECT_EQ(session.totalUploadBytes, 456789);
  EXPECT_EQ(session.deleteFlag, 0);
  EXPECT_EQ(session.messagesRead, 321);
  EXPECT_EQ(session.messagesLeft, 12);
}

// Unchanged, both files keep every byte but the two the writer always sets in USERS.SYS: the
// updated mark and the time of the write.
TEST_F(PcboardTest, UsersSysWrittenBackUnchangedKeepsEveryByte) {
  WritePcboardFiles(PcboardSysRemote());
  WriteFile("users.sys", UsersSys());
  session.dropFilePath = DropPath("USERS.SYS");
  ReadAsIs(ReadUsersSys);
  session.minutesUsed = 3;  // as PCBOARD.SYS holds it
  WriteUsersSys();

  EXPECT_EQ(ReadFile("pcboard.sys"), PcboardSysRemote());
  std::string expected = UsersSys();
  PutByte(expected, 39, 1);
  Put(expected, 134, "12:34 ");
  EXPECT_EQ(ReadFile("users.sys"), expected);
}

TEST_F(PcboardTest, UsersSysWriterPutsBackTheChangedFields) {
  std::string pcboardSys = PcboardSysRemote();
  Put(pcboardSys, 80, " FR ");  // the USERS.SYS writer keeps the language bytes
  WritePcboardFiles(pcboardSys);
  WriteFile("users.sys", UsersSys());
  session.dropFilePath = DropPath("USERS.SYS");
  ReadUsersSys();
  session.pageBell = -1;
  session.sysopExitFlag = "N";
  session.timeRemaining = 20;
  session.minutesUsed = 25;
  session.timeAdjust = 5;
  session.securityLevel = 65536 + 120;  // raised past 16 bits: the low 16 go back
  session.messagesRead = -2;
  session.defaultProtocol = "";
  WriteUsersSys();

  std::string expectedPcb = pcboardSys;
  Put(expectedPcb, 4, "-1");
  Put(expectedPcb, 8, "N");
  PutInt16(expectedPcb, 54, 25);
  PutInt16(expectedPcb, 109, 20);
  EXPECT_EQ(ReadFile("pcboard.sys"), expectedPcb);

  std::string expectedUsers = UsersSys();
  PutByte(expectedUsers, 39, 1);
  Put(expectedUsers, 134, "12:34 ");
  Put(expectedUsers, 141, " ");
  PutInt16(expectedUsers, 145, 120);
  PutInt16(expectedUsers, 220, 17);  // elapsed 12 + 5 taken by the sysop
  PutInt32(expectedUsers, 250, -2);
  EXPECT_EQ(ReadFile("users.sys"), expectedUsers);
}

// A missing or short PCBOARD.SYS beside USERS.SYS: a notice, exit code 0, and no file made.
TEST_F(PcboardTest, UsersSysWithoutReadablePcboardSysEndsWithNotice) {
  for (bool present : {false, true}) {
    session = DoorSession{};
    ScreenReset();
    std::filesystem::remove("pcboard.sys");
    if (present) WriteFile("pcboard.sys", PcboardSysRemote().substr(0, 100));
    WriteFile("pcboard.dat", PcboardDat("USERS"));
    WriteFile("users", UsersFile());
    WriteFile("users.sys", UsersSys());
    session.dropFilePath = DropPath("USERS.SYS");
    int64_t start = ClockMonotonicMs();
    EXPECT_EQ(ExitCodeOf(ReadUsersSys), 0);
    int64_t waited = ClockMonotonicMs() - start;
    EXPECT_GE(waited, 3900) << "four seconds";
    EXPECT_LT(waited, 4100);
    EXPECT_NE(ScreenRow(1).find("Error reading PCBOARD.SYS"), std::string::npos) << present;
    EXPECT_EQ(ScreenBellCount(), 1);
    EXPECT_EQ(std::filesystem::exists("pcboard.sys"), present);
    EXPECT_FALSE(std::filesystem::exists("PCBOARD.SYS"));
    if (present) {
      EXPECT_EQ(ReadFile("pcboard.sys"), PcboardSysRemote().substr(0, 100));
    }
  }
}

TEST_F(PcboardTest, UsersSysShortOrMissingFailsWithTheirErrorNumber) {
  WritePcboardFiles(PcboardSysRemote());
  session.dropFilePath = DropPath("USERS.SYS");
  EXPECT_EQ(FailureOf(ReadUsersSys).number, kErrFileNotFound);
  WriteFile("users.sys", UsersSys().substr(0, 257));
  session = DoorSession{};
  session.dropFilePath = DropPath("USERS.SYS");
  EXPECT_EQ(FailureOf(ReadUsersSys).number, kErrInputPastEnd);
}

}  // namespace

// The board hangs up during the notice: the door ends without a shutdown, which would write
// back the files it never read.
TEST_F(PcboardTest, UsersSysNoticeEndsOnHangUpWritingNothing) {
  WriteFile("pcboard.dat", PcboardDat("USERS"));
  WriteFile("users", UsersFile());
  WriteFile("users.sys", UsersSys());
  session.dropFilePath = DropPath("USERS.SYS");
  int64_t start = ClockMonotonicMs();
  WaitFakeSchedule(start + 1000, [] { SignalFakeRaise(SIGHUP); });
  EXPECT_EQ(ExitCodeOf(ReadUsersSys), 0);
  EXPECT_LT(ClockMonotonicMs() - start, 2000);
  EXPECT_FALSE(std::filesystem::exists("pcboard.sys"));
  EXPECT_EQ(ReadFile("users.sys"), UsersSys());
}
