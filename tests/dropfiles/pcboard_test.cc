#include "dropfiles/pcboard.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "door_fixture.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/families.h"
#include "dropfiles/pcboard_record.h"
#include "platform/failure.h"  // before the fixture, whose ExitCodeOf names DoorExit
#include "platform/screen.h"
#include "session/numbers.h"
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
  // The drop file of the family as start-up names it, read into session and carried.
  void Read(Family family) {
    path_ = DropPath(family == Family::PcboardSys ? "PCBOARD.SYS" : "USERS.SYS");
    carried = family == Family::PcboardSys ? ReadPcboardSys(path_, session) : ReadUsersSys(path_, session);
  }
  void Write(Family family) {
    if (family == Family::PcboardSys) WritePcboardSys(path_, session, carried);
    else WriteUsersSys(path_, session, carried);
  }
  // Reads, then sets the time figures the status line would have left, so that nothing changed.
  void ReadAsIs(Family family) {
    Read(family);
    session.time.timeRemaining = session.caller.minutesLeft;
    session.time.minutesUsed = session.caller.minutesUsed;
  }
  // Through the table, as start-up reads it: the failure carries the family's tag.
  DoorFailure FailureOf(Family family) {
    try {
      session = Session{};
      ReadFamily(FamilyEntryOf(family), DropPath(family == Family::PcboardSys ? "PCBOARD.SYS" : "USERS.SYS"), session);
    } catch (const DoorFailure& failure) {
      return failure;
    }
    ADD_FAILURE() << "reader did not fail";
    return {};
  }

  Session session;
  PcboardCarried carried;
  std::string path_;
};

TEST_F(PcboardTest, PcboardSysRemoteCallerFillsTheSession) {
  WritePcboardFiles(PcboardSysRemote());
  Read(Family::PcboardSys);

  // PCBOARD.SYS
  EXPECT_TRUE(session.sysop.screenOn);
  EXPECT_FALSE(session.sysop.printerOn);
  EXPECT_FALSE(session.sysop.pageBell);
  EXPECT_TRUE(session.sysop.callerAlarm);
  EXPECT_EQ(session.sysop.exitFlag, SysopExitFlag::Unset);
  EXPECT_TRUE(session.caller.errorCorrecting);
  EXPECT_EQ(session.caller.graphicsText, "Y");
  EXPECT_TRUE(session.caller.ansiOn);
  EXPECT_EQ(carried.nodeChatText, "A");
  EXPECT_EQ(session.caller.lockedBaudText, "38400");
  EXPECT_EQ(session.caller.baudText, "28800");
  EXPECT_EQ(session.caller.userRecordNumber, 2);
  EXPECT_EQ(session.caller.userFirstName, "JOHN");
  EXPECT_EQ(session.caller.userPassword, "SECRET");
  EXPECT_EQ(session.caller.callStartMinute, 725);
  EXPECT_EQ(session.caller.minutesUsed, 3);
  EXPECT_EQ(session.caller.callStartText, "12:05");
  EXPECT_EQ(carried.downloadLimitBytes, 50 * 1024);
  EXPECT_EQ(session.caller.conferenceExitedText, "\x03");
  EXPECT_EQ(carried.languageText, "    ");
  EXPECT_EQ(session.caller.userName, "JOHN Q PUBLIC");
  EXPECT_EQ(session.caller.minutesLeft, 45);
  EXPECT_EQ(session.caller.nodeNumber, 3);
  EXPECT_EQ(session.caller.comPort, 1);
  // PCBOARD.DAT and the users file, record 2
  EXPECT_EQ(carried.usersFilePath, "USERS");
  EXPECT_EQ(session.caller.userCity, "SPRINGFIELD, IL");
  EXPECT_EQ(session.caller.workPhone, "555-123-4567");
  EXPECT_EQ(session.caller.homePhone, "555-765-4321");
  EXPECT_EQ(session.caller.lastCallDate, "01-30-93");
  EXPECT_EQ(session.caller.expertText, "N");
  EXPECT_EQ(session.caller.defaultProtocol, "Z");
  EXPECT_EQ(session.caller.lastNewFilesDate, "930129");
  EXPECT_EQ(session.caller.securityLevel, 20);
  EXPECT_EQ(session.caller.timesOn, 42);
  EXPECT_EQ(session.caller.pageLength, 23);
  EXPECT_EQ(session.caller.uploads, 4);
  EXPECT_EQ(session.caller.downloads, 17);
  EXPECT_EQ(session.caller.userComment, "Likes doors                   ");
  EXPECT_EQ(carried.elapsedTimeOn, 12);
  EXPECT_EQ(session.caller.expirationDate, "931231");
}

// The local console at PCBoard, whose PCBOARD.DAT names the users file by its DOS path: found
// beside PCBOARD.DAT under its file name.
TEST_F(PcboardTest, PcboardSysLocalCallerWithDosUsersPath) {
  WritePcboardFiles(PcboardSysLocal(), "C:\\PCB\\MAIN\\USERS");
  Read(Family::PcboardSys);
  EXPECT_EQ(session.caller.baudText, "LOCAL");
  EXPECT_EQ(session.caller.lockedBaudText, "Local");
  EXPECT_EQ(session.caller.comPort, 0);
  EXPECT_FALSE(session.caller.errorCorrecting);
  EXPECT_EQ(session.caller.userName, "SYSOP");
  EXPECT_EQ(session.caller.userCity, "ELSEWHERE");  // record 1
}

// A board on Linux writes its strings into NUL-filled records.
TEST_F(PcboardTest, PcboardSysNulFilledNamesAreTrimmed) {
  WritePcboardFiles(PcboardSysNulFilled());
  Read(Family::PcboardSys);
  EXPECT_EQ(session.caller.baudText, "TELNE");
  EXPECT_EQ(session.caller.userFirstName, "Jane");
  EXPECT_EQ(session.caller.userName, "Jane Doe");
  EXPECT_EQ(session.caller.userPassword, "pw");
  EXPECT_EQ(carried.downloadLimitBytes, 1000 * 1024);
  EXPECT_EQ(session.caller.minutesLeft, 90);
}

TEST_F(PcboardTest, PcboardDatComesFromPcbdatWhenSet) {
  WritePcboardFiles(PcboardSysRemote(), "/nowhere/USERS");
  std::filesystem::create_directory("main");
  WriteFile("main/PCBOARD.DAT", PcboardDat(dir_ + "/main/USERS"));
  WriteFile("main/USERS", UsersFileRecord("") + UsersFileRecord("FROM MAIN"));
  setenv("PCBDAT", (dir_ + "/main/PCBOARD.DAT").c_str(), 1);
  Read(Family::PcboardSys);
  EXPECT_EQ(session.caller.userCity, "FROM MAIN");
}

// Read and written back with nothing changed, every byte stays, the bytes after the 128-byte
// record included.
TEST_F(PcboardTest, PcboardSysWrittenBackUnchangedKeepsEveryByte) {
  for (const std::string& original : {PcboardSysRemote(), PcboardSysLocal(), PcboardSysNulFilled()}) {
    session = Session{};
    WritePcboardFiles(original);
    ReadAsIs(Family::PcboardSys);
    Write(Family::PcboardSys);
    EXPECT_EQ(ReadFile("pcboard.sys"), original);
    EXPECT_FALSE(std::filesystem::exists("PCBOARD.SYS"));  // rewritten under its name on disk
  }
}

TEST_F(PcboardTest, PcboardSysWriterPutsBackTheChangedFields) {
  std::string original = PcboardSysRemote();
  Put(original, 11, "7");     // not "Y": no graphics
  Put(original, 80, " FR ");  // language with a leading blank
  WritePcboardFiles(original);
  Read(Family::PcboardSys);
  EXPECT_EQ(session.caller.graphicsText, "N");
  EXPECT_FALSE(session.caller.ansiOn);
  // What the sysop's keys and the status line changed during the run.
  session.sysop.screenOn = false;
  session.sysop.printerOn = true;
  session.sysop.exitFlag = SysopExitFlag::Exit;
  session.time.timeRemaining = 30;
  session.time.minutesUsed = 11;
  Write(Family::PcboardSys);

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
  // The writer leaves what it was given as it was: a second write gives the same bytes (the
  // allowance once went back divided by 1024 again).
  EXPECT_EQ(carried.downloadLimitBytes, 50 * 1024);
  Write(Family::PcboardSys);
  EXPECT_EQ(ReadFile("pcboard.sys"), expected);
}

// Offset 8 read and written back: the sysop's flag when set or toggled off, else the byte read.
TEST_F(PcboardTest, SysopExitFlagByteRoundTrip) {
  struct Case {
    char read;
    SysopExitFlag asRead;
    SysopExitFlag set;  // Unset: the sysop left it alone
    char written;
  } cases[] = {
      {' ', SysopExitFlag::Unset, SysopExitFlag::Unset, ' '},
      {'N', SysopExitFlag::Normal, SysopExitFlag::Normal, 'N'},
      {'X', SysopExitFlag::Exit, SysopExitFlag::Exit, 'X'},
      {'Q', SysopExitFlag::Unset, SysopExitFlag::Unset, 'Q'},
      {'\0', SysopExitFlag::Unset, SysopExitFlag::Unset, '\0'},
      {'X', SysopExitFlag::Exit, SysopExitFlag::Blank, ' '},
      {' ', SysopExitFlag::Unset, SysopExitFlag::Normal, 'N'},
      {'Q', SysopExitFlag::Unset, SysopExitFlag::Exit, 'X'},
  };
  for (const Case& c : cases) {
    std::string original = PcboardSysRemote();
    Put(original, 8, std::string(1, c.read));
    WritePcboardFiles(original);
    session = Session{};
    ReadAsIs(Family::PcboardSys);
    EXPECT_EQ(session.sysop.exitFlag, c.asRead) << int(c.read);
    session.sysop.exitFlag = c.set;
    Write(Family::PcboardSys);
    Put(original, 8, std::string(1, c.written));
    EXPECT_EQ(ReadFile("pcboard.sys"), original) << int(c.read);
  }
}

TEST_F(PcboardTest, EmptyConnectSpeedEndsAtOnceWritingNothing) {
  std::string pcboardSys = PcboardSysRemote();
  Put(pcboardSys, 18, "     ");
  WritePcboardFiles(pcboardSys);
  WriteFile("users.sys", UsersSys());
  for (Family family : {Family::PcboardSys, Family::UsersSys}) {
    session = Session{};
    try {
      Read(family);
      ADD_FAILURE() << "read a record with no connect speed";
    } catch (const DropFailure& failure) {
      EXPECT_EQ(failure.end, DropEnd::NoCaller);
    }
    EXPECT_EQ(session.caller.userName, "");  // nothing past the speeds was taken
  }
  EXPECT_EQ(ReadFile("pcboard.sys"), pcboardSys);
  EXPECT_EQ(ReadFile("users.sys"), UsersSys());
  EXPECT_EQ(ScreenBellCount(), 0);
}

// Malformed files end in the error trap with the number of their fault and the family's tag,
// never a read past the end of a record.
TEST_F(PcboardTest, MalformedFilesFailWithTheirErrorNumber) {
  struct Case {
    const char* what;
    void (*spoil)();
    DoorError error;
  };
  const Case cases[] = {
      {"record number 0",
       [] {
         WriteFile("pcboard.sys", [] {
           auto b = PcboardSysRemote();
           PutInt16(b, 23, 0);
           return b;
         }());
       },
       DoorError::BadRecordNumber},
      {"record number -5",
       [] {
         WriteFile("pcboard.sys", [] {
           auto b = PcboardSysRemote();
           PutInt16(b, 23, -5);
           return b;
         }());
       },
       DoorError::BadRecordNumber},
      {"record past the users file",
       [] {
         WriteFile("pcboard.sys", [] {
           auto b = PcboardSysRemote();
           PutInt16(b, 23, 3);
           return b;
         }());
       },
       DoorError::InputPastEnd},
      {"users file cut inside the record", [] { WriteFile("users", UsersFile().substr(0, 799)); },
       DoorError::InputPastEnd},
      {"users file missing", [] { std::filesystem::remove("users"); }, DoorError::FileNotFound},
      {"PCBOARD.DAT of 118 lines", [] { WriteFile("pcboard.dat", PcboardDat("USERS", 118)); }, DoorError::InputPastEnd},
      {"PCBOARD.DAT missing", [] { std::filesystem::remove("pcboard.dat"); }, DoorError::FileNotFound},
      {"PCBOARD.SYS of 127 bytes", [] { WriteFile("pcboard.sys", PcboardSysRemote().substr(0, 127)); },
       DoorError::InputPastEnd},
      // A file longer than what its family holds is malformed, "Bad File Mode".
      {"PCBOARD.SYS over its limit",
       [] { WriteFile("pcboard.sys", PcboardSysRemote() + std::string(kPcboardSysMaxBytes, ' ')); },
       DoorError::MalformedFile},
      {"PCBOARD.DAT over its limit",
       [] { WriteFile("pcboard.dat", PcboardDat("USERS") + std::string(kPcboardDatMaxBytes, ' ')); },
       DoorError::MalformedFile},
      {"PCBOARD.DAT line 29 longer than a text",
       [] { WriteFile("pcboard.dat", PcboardDat("USERS" + std::string(kTextMaxBytes, ' '))); },
       DoorError::MalformedFile},
  };
  for (const Case& c : cases) {
    session = Session{};
    WritePcboardFiles(PcboardSysRemote());
    c.spoil();
    DoorFailure failure = FailureOf(Family::PcboardSys);
    EXPECT_EQ(failure.error, c.error) << c.what;
    EXPECT_EQ(failure.tag, 50) << c.what;  // once logged as line 0
    EXPECT_FALSE(failure.detail.empty()) << c.what;
  }
}

// A board's users file holds all its users: only the caller's 400-byte record is read, however
// large the file, and wherever the record lies in it.
TEST_F(PcboardTest, TheUsersFileIsReadByRecordWhateverItsSize) {
  struct Case {
    int16_t record;
    uint64_t fileSize;
  };
  const Case cases[] = {{2, uint64_t{1} << 30}, {32767, uint64_t{32767} * 400}};
  for (const Case& c : cases) {
    std::string pcboardSys = PcboardSysRemote();
    PutInt16(pcboardSys, 23, c.record);
    WritePcboardFiles(pcboardSys);
    std::filesystem::resize_file("users", c.fileSize);  // the rest of the board's users, unread
    {
      std::fstream users("users", std::ios::in | std::ios::out | std::ios::binary);
      users.seekp(static_cast<std::streamoff>(c.record - 1) * 400);
      users << UsersFileRecord("SPRINGFIELD, IL");
    }
    session = Session{};
    Read(Family::PcboardSys);
    EXPECT_EQ(session.caller.userCity, "SPRINGFIELD, IL") << c.record;
    EXPECT_EQ(session.caller.timesOn, 42) << c.record;
  }
}

TEST_F(PcboardTest, UsersSysCallerFillsTheSession) {
  std::string pcboardSys = PcboardSysRemote();
  WritePcboardFiles(pcboardSys);
  WriteFile("users.sys", UsersSys());
  Read(Family::UsersSys);

  // PCBOARD.SYS beside it, without the password, minutes used, language and full name.
  EXPECT_EQ(session.caller.baudText, "28800");
  EXPECT_EQ(session.caller.userFirstName, "JOHN");
  EXPECT_EQ(session.caller.minutesLeft, 45);
  EXPECT_EQ(session.caller.minutesUsed, 0);
  EXPECT_EQ(carried.languageText, "");
  // The users file gives only its three dates.
  EXPECT_EQ(session.caller.lastCallDate, "01-30-93");
  EXPECT_EQ(session.caller.lastNewFilesDate, "930129");
  EXPECT_EQ(session.caller.expirationDate, "931231");
  // USERS.SYS, its strings ended by NULs.
  EXPECT_EQ(session.caller.userName, "John Q Public");
  EXPECT_EQ(session.caller.userCity, "Springfield, IL");
  EXPECT_EQ(session.caller.userPassword, "secret");
  EXPECT_EQ(session.caller.workPhone, "555-123-4567");
  EXPECT_EQ(session.caller.homePhone, "555-765-4321");
  EXPECT_EQ(session.caller.expertText, "Y");
  EXPECT_EQ(session.caller.defaultProtocol, "Z");
  EXPECT_EQ(session.caller.securityLevel, 110);
  EXPECT_EQ(session.caller.timesOn, 42);
  EXPECT_EQ(session.caller.pageLength, 24);
  EXPECT_EQ(session.caller.uploads, 4);
  EXPECT_EQ(session.caller.downloads, 17);
  EXPECT_EQ(carried.dailyDownloadBytes, 123456);
  EXPECT_EQ(session.caller.userComment, "Likes doors");
  EXPECT_EQ(carried.elapsedTimeOn, 12);
  EXPECT_EQ(carried.lastConference, 7);
  EXPECT_EQ(carried.totalDownloadBytes, 9876543);
  EXPECT_EQ(carried.totalUploadBytes, 456789);
  EXPECT_EQ(carried.deleteFlag, 0);
  EXPECT_EQ(carried.messagesRead, 321);
  EXPECT_EQ(session.caller.messagesLeft, 12);
}

// Unchanged, both files keep every byte but the two the writer always sets in USERS.SYS: the
// updated mark and the time of the write.
TEST_F(PcboardTest, UsersSysWrittenBackUnchangedKeepsEveryByte) {
  WritePcboardFiles(PcboardSysRemote());
  WriteFile("users.sys", UsersSys());
  ReadAsIs(Family::UsersSys);
  session.time.minutesUsed = 3;  // as PCBOARD.SYS holds it
  Write(Family::UsersSys);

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
  Read(Family::UsersSys);
  session.sysop.pageBell = true;
  session.sysop.exitFlag = SysopExitFlag::Normal;
  session.time.timeRemaining = 20;
  session.time.minutesUsed = 25;
  session.time.timeAdjust = 5;
  session.caller.securityLevel = 65536 + 120;  // raised past 16 bits: the low 16 go back
  carried.messagesRead = -2;
  session.caller.defaultProtocol = "";
  Write(Family::UsersSys);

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

// A missing or short PCBOARD.SYS beside USERS.SYS is told to start-up, which shows the notice;
// the reader opens it for reading only, so no file is made, and it waits for nothing.
TEST_F(PcboardTest, UsersSysWithoutReadablePcboardSysThrowsAndMakesNoFile) {
  for (bool present : {false, true}) {
    session = Session{};
    std::filesystem::remove("pcboard.sys");
    if (present) WriteFile("pcboard.sys", PcboardSysRemote().substr(0, 100));
    WriteFile("pcboard.dat", PcboardDat("USERS"));
    WriteFile("users", UsersFile());
    WriteFile("users.sys", UsersSys());
    int64_t start = ClockMonotonicMs();
    std::string name;
    try {
      Read(Family::UsersSys);
    } catch (const DropFailure& unreadable) {
      EXPECT_EQ(unreadable.end, DropEnd::CompanionUnreadable);
      name = unreadable.detail;
    }
    EXPECT_EQ(name, "PCBOARD.SYS") << present;
    EXPECT_EQ(ClockMonotonicMs(), start);
    EXPECT_EQ(ScreenBellCount(), 0);
    EXPECT_EQ(std::filesystem::exists("pcboard.sys"), present);
    EXPECT_FALSE(std::filesystem::exists("PCBOARD.SYS"));
    if (present) {
      EXPECT_EQ(ReadFile("pcboard.sys"), PcboardSysRemote().substr(0, 100));
    }
    EXPECT_EQ(ReadFile("users.sys"), UsersSys());
  }
}

TEST_F(PcboardTest, UsersSysShortOrMissingFailsWithTheirErrorNumber) {
  WritePcboardFiles(PcboardSysRemote());
  EXPECT_EQ(FailureOf(Family::UsersSys).error, DoorError::FileNotFound);
  WriteFile("users.sys", UsersSys().substr(0, 257));
  EXPECT_EQ(FailureOf(Family::UsersSys).error, DoorError::InputPastEnd);
  // The last-read pointers of a board with 65 535 conferences fit; a file past the limit does not.
  const std::string conferences = UsersSys() + std::string(4 * 65535, '\x01');
  WriteFile("users.sys", conferences);
  Read(Family::UsersSys);
  EXPECT_EQ(session.caller.userName, "John Q Public");
  Write(Family::UsersSys);
  EXPECT_EQ(ReadFile("users.sys").substr(258), conferences.substr(258));
  WriteFile("users.sys", UsersSys() + std::string(kUsersSysMaxBytes, '\0'));
  const DoorFailure failure = FailureOf(Family::UsersSys);
  EXPECT_EQ(failure.error, DoorError::MalformedFile);
  EXPECT_EQ(failure.tag, 0);
}

}  // namespace
