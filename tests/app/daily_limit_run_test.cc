#include "app/daily_limit_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

#include "app/ledger.h"
#include "platform/files.h"
#include "runtime/runtime_fixture.h"

namespace {

constexpr char kYesterday[] = "01-30-1993";  // the fixture's clock stands at 01-31-1993 12:34:56

std::string LimitFile(const std::string& limit, const std::string& date) { return limit + "\r\n\"" + date + "\"\r\n"; }
std::string Record(const std::string& name, int count, const std::string& date = "01-31-1993") {
  return "\"" + name + "\",\"" + date + "\"," + std::to_string(count) + "\r\n";
}
const std::string kFreshLedger = "1\r\n" + Record("Nobody", 0);

// A local session: the sysop at the keyboard, who answers the continue prompt at once.
class DailyLimitRunTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    ProcessSetCommandTail("LOCAL");
  }
  static int RunDoor() {
    session = DoorSession{};
    session.userName = "SysOp";
    session.localMode = 1;
    session.screenOn = -1;
    KeyboardFakePress("\r");
    return ExitCodeOf([] { DailyLimitRun(); });
  }
  // A caller of the board with a DOOR.SYS, who answers the continue prompt at once; returns
  // every byte the caller got.
  // With atPrompt, the caller waits a second at the continue prompt and atPrompt runs then.
  static std::string RunDoorFor(const std::string& userName, std::function<void()> atPrompt = nullptr) {
    std::vector<std::string> lines = DoorSysLines();
    lines[10] = userName;
    WriteFile("door.sys", Joined(lines, 1, 52, "\r\n"));
    WriteConfig("door.cfg", "door.sys");
    ProcessSetCommandTail("door.cfg");
    session = DoorSession{};
    if (SerialIsOpen()) SerialClose();
    SerialFakeTakeSent();
    if (atPrompt) {
      WaitFakeSchedule(ClockMonotonicMs() + 1000, [atPrompt] {
        atPrompt();
        SerialFakeReceive("\r");
      });
    } else {
      SerialFakeReceive("\r");
    }
    EXPECT_EQ(ExitCodeOf([] { DailyLimitRun(); }), 0);
    ProcessSetCommandTail("LOCAL");
    return SerialFakeTakeSent();
  }
  // Whether another process could take the ledger lock right now.
  static bool OtherProcessCanLock() {
    const pid_t child = fork();
    if (child == 0) {
      const int fd = open("quotar.lck", O_RDWR);
      struct flock whole{};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      _exit(fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  static bool Has(const std::string& sent, const std::string& bytes) { return sent.find(bytes) != std::string::npos; }
};

TEST_F(DailyLimitRunTest, ThreePassesADayThenRefusal) {
  WriteFile("quotar.sys", LimitFile("3", kYesterday));
  WriteFile("quotar.dat", "2\r\n" + Record("Nobody", 0, kYesterday) + Record("SysOp", 3, kYesterday));

  EXPECT_EQ(RunDoor(), 0);  // the new day: the reset comes before the look-up
  EXPECT_EQ(ReadFile("quotar.sys"), LimitFile("3", "01-31-1993"));
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + Record("SysOp", 1));
  RunDoor();
  RunDoor();
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + Record("SysOp", 3));
  EXPECT_FALSE(FileExists("day.lim"));

  RunDoor();  // the fourth is refused and the ledger stays as it was
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + Record("SysOp", 3));
  EXPECT_EQ(ReadFile("day.lim"), "\"01-31-1993\"\r\n");
  EXPECT_EQ(ReadFile("quotar.sys"), LimitFile("3", "01-31-1993"));
}

TEST_F(DailyLimitRunTest, KnownCallerKeepsTheRecordDate) {
  WriteFile("quotar.sys", LimitFile("2.5", "01-31-1993"));
  WriteFile("quotar.dat", "2\r\n" + Record("Nobody", 0) + Record("SysOp", 2, "12-31-1992"));
  RunDoor();
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + Record("SysOp", 3, "12-31-1992"));
  EXPECT_EQ(ReadFile("quotar.sys"), LimitFile("2.5", "01-31-1993"));
  RunDoor();
  EXPECT_TRUE(FileExists("day.lim"));
}

TEST_F(DailyLimitRunTest, LimitZeroAdmitsTheFirstUseOnly) {
  WriteFile("quotar.sys", LimitFile("0", kYesterday));
  EXPECT_TRUE(Has(RunDoorFor("SysOp"), " reports you may open this door  0 time(s) today."));  // the limit, not uses left
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + Record("SysOp", 1));
  RunDoor();
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + Record("SysOp", 1));
  EXPECT_EQ(ReadFile("day.lim"), "\"01-31-1993\"\r\n");
}

TEST_F(DailyLimitRunTest, CallerSeesTitleAndNewCallerVerdict) {
  WriteFile("quotar.sys", LimitFile("3", kYesterday));
  const std::string sent = RunDoorFor("John Smith");
  const std::string rule(69, '\xCD');
  EXPECT_TRUE(Has(sent, "\x1b[1;1f\x1b[0;37;40m  \xC9" + rule + "\xBB\x1b[0m"));
  EXPECT_TRUE(Has(sent, "\x1b[2;1f\x1b[0;37;40m  \xBA" + std::string(20, ' ') + "\xAE\xAE\xAE \x1b[0m"));
  EXPECT_TRUE(Has(sent, "QUOTAR\x1b[0m\x1b[0;37;40m Version 3.2 \xAF\xAF\xAF" + std::string(23, ' ') + "\xBA\x1b[0m"));
  for (int row = 3; row <= 5; ++row) {
    const size_t at = sent.find("\x1b[" + std::to_string(row) + ";1f\x1b[0;37;40m  \xBA");
    ASSERT_NE(at, std::string::npos) << row;
    const size_t end = sent.find("\x1b[0m", at);
    EXPECT_EQ(end - at, std::string("\x1b[3;1f\x1b[0;37;40m  \xBA").size() + 69 + 1) << row;
    EXPECT_EQ(sent[end - 1], '\xBA') << row;
  }
  EXPECT_TRUE(Has(sent, "\x1b[6;1f\x1b[0;37;40m  \xC8" + rule + "\xBC\x1b[0m"));
  EXPECT_TRUE(Has(sent, "\x1b[16;1f\x1b[0;37;40mOpening user record......\x1b[0m"));
  EXPECT_TRUE(Has(sent, "\x1b[17;1f\x1b[0;37;40m\x1b[0m"));
  EXPECT_TRUE(Has(sent, " reports you may open this door  3 time(s) today.\x1b[0m"));
  EXPECT_TRUE(Has(sent, "\x1b[18;1f\x1b[0;37;40mOpening new record for......John Smith\x1b[0m"));
  EXPECT_FALSE(Has(sent, "\x07"));
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + Record("John Smith", 1));

  const std::string again = RunDoorFor("John Smith");
  EXPECT_TRUE(Has(again, "\x1b[19;1f\x1b[0;37;40mUpdating your user record........\x1b[0m"));
  EXPECT_FALSE(Has(again, "\x1b[17;1f"));
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + Record("John Smith", 2));
}

TEST_F(DailyLimitRunTest, RefusalBlinksCentredWithABellEach) {
  WriteFile("quotar.sys", LimitFile("3", "01-31-1993"));
  const std::string ledger = "2\r\n" + Record("Nobody", 0) + Record("John Smith", 3);
  WriteFile("quotar.dat", ledger);
  bool lockFree = false;
  ScreenCell quotar{}, reports{}, until{};
  const std::string sent = RunDoorFor("John Smith", [&] {
    lockFree = OtherProcessCanLock();
    quotar = ScreenGetCell(20, 12);
    reports = ScreenGetCell(20, 19);
    until = ScreenGetCell(21, 21);
  });
  EXPECT_TRUE(lockFree);  // nobody waits on the ledger while this caller reads the verdict
  EXPECT_EQ(quotar.ch, 'Q');
  EXPECT_EQ(quotar.attr, 0x7C);  // light red on grey, steady
  EXPECT_EQ(reports.ch, 'r');
  EXPECT_EQ(reports.attr, 0xF4);  // red on grey, blinking
  EXPECT_EQ(until.ch, 'u');
  EXPECT_EQ(until.attr & 0xF7, 0xF4);  // blinking red on grey
  EXPECT_TRUE(Has(sent, " Press <"));
  EXPECT_TRUE(Has(sent, "\x1b[20;12f\x1b[5;31;47m\x1b[0m"));  // blinking red on grey, centred
  EXPECT_TRUE(Has(sent, " reports that you have no more access to this door\x1b[0m\x07"));
  EXPECT_TRUE(Has(sent, "\x1b[21;21f\x1b[5;31;47muntil tomorrow! Returning to SYSTEM...\x1b[0m\x07"));
  EXPECT_EQ(std::count(sent.begin(), sent.end(), '\x07'), 2);
  EXPECT_EQ(ReadFile("quotar.dat"), ledger);
  EXPECT_EQ(ReadFile("day.lim"), "\"01-31-1993\"\r\n");
}

TEST_F(DailyLimitRunTest, NobodyIsThePlaceholdersCaller) {
  WriteFile("quotar.sys", LimitFile("3", "01-31-1993"));
  WriteFile("quotar.dat", kFreshLedger);
  EXPECT_TRUE(Has(RunDoorFor("Nobody"), "Updating your user record"));
  EXPECT_EQ(ReadFile("quotar.dat"), "1\r\n" + Record("Nobody", 1));

  WriteFile("quotar.sys", LimitFile("0", "01-31-1993"));
  WriteFile("quotar.dat", kFreshLedger);
  EXPECT_TRUE(Has(RunDoorFor("Nobody"), "until tomorrow!"));
  EXPECT_EQ(ReadFile("quotar.dat"), kFreshLedger);
  EXPECT_TRUE(FileExists("day.lim"));
}

// A broken file is reported on both screens and in the error log, and nothing is overwritten.
TEST_F(DailyLimitRunTest, BrokenFilesAreReportedAndLeftAlone) {
  const std::string fresh = "1\r\n" + Record("Nobody", 0);
  struct Case {
    const char* limitFile;  // nullptr: missing
    std::string ledger;     // "": missing
    int failWrite;          // errno of the first file write, 0: none
    const char* shown;
    const char* logged;
  };
  const Case cases[] = {
      {nullptr, fresh, 0, "cannot read quotar.sys: File not found", "#  53  in Line 101  ON"},
      {"3\r\n", fresh, 0, "cannot read quotar.sys: Input Past End", "#  62  in Line 101  ON"},
      {"x\r\n\"01-31-1993\"\r\n", fresh, 0, "cannot read quotar.sys: Type Mismatch", "#  13  in Line 101  ON"},
      {"3\r\n\"01-31-1993\"\r\n", "", 0, "cannot read quotar.dat: File not found", "#  53  in Line 103  ON"},
      {"3\r\n\"01-31-1993\"\r\n", "2\r\n" + Record("Nobody", 0) + "\"SysOp\"\r\n", 0,
       "cannot read quotar.dat: Input Past End", "#  62  in Line 103  ON"},
      {"3\r\n\"01-31-1993\"\r\n", fresh, ENOSPC, "cannot write quotar.dat: Disk Full", "#  61  in Line 104  ON"},
      {"3\r\n\"01-30-1993\"\r\n", "1\r\n" + Record("Nobody", 0, kYesterday), ENOSPC,
       "cannot reset the day's files: Disk Full", "#  61  in Line 102  ON"},
  };
  for (const Case& c : cases) {
    for (const char* name : {"quotar.sys", "quotar.dat", "LINTEL.ERR"}) std::filesystem::remove(name);
    if (c.limitFile != nullptr) WriteFile("quotar.sys", c.limitFile);
    if (!c.ledger.empty()) WriteFile("quotar.dat", c.ledger);
    FileFakeWriteFailure(c.failWrite);
    const std::string sent = RunDoorFor("SysOp");
    FileFakeWriteFailure(0);
    EXPECT_TRUE(Has(sent, "\x1b[22;1f")) << c.shown;
    EXPECT_TRUE(Has(sent, std::string(" ") + c.shown + "\x1b[0m")) << c.shown;
    EXPECT_EQ(ReadFile("LINTEL.ERR"), std::string("Lintel: ERROR ") + c.logged + " 01-31-1993 AT 12:34:56\r\n");
    EXPECT_EQ(FileExists("quotar.sys"), c.limitFile != nullptr);
    if (c.limitFile != nullptr) {
      EXPECT_EQ(ReadFile("quotar.sys"), c.limitFile);
    }
    EXPECT_EQ(ReadFile("quotar.dat"), c.ledger);
    EXPECT_FALSE(FileExists("day.lim"));
  }
}

// Many nodes pass the door at the same moment on one ledger: the lock makes them take turns,
// so every pass is counted once and the first passes add one record between them.
TEST_F(DailyLimitRunTest, ManyDoorsAtOnceLoseNoCount) {
  constexpr int kDoors = 8, kPassesEach = 6;
  WriteFile("quotar.sys", LimitFile("1000", kYesterday));
  WriteFile("quotar.dat", "1\r\n" + Record("Nobody", 0, kYesterday));
  std::vector<pid_t> children;
  for (int i = 0; i < kDoors; ++i) {
    const pid_t child = fork();
    if (child == 0) {
      for (int pass = 0; pass < kPassesEach; ++pass) RunDoor();
      _exit(0);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + Record("SysOp", kDoors * kPassesEach));
  EXPECT_EQ(ReadFile("quotar.sys"), LimitFile("1000", "01-31-1993"));
}

}  // namespace
