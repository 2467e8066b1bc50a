#include "app/daily_limit_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "app/ledger.h"
#include "doubles/fake_files.h"
#include "interact/input_state.h"
#include "output/output_state.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "runtime/carrier_watch.h"
#include "runtime/runtime_fixture.h"

namespace {

constexpr char kYesterday[] = "01-30-1993";  // the fixture's clock stands at 01-31-1993 12:34:56

std::string LimitFile(const std::string& limit, const std::string& date) { return limit + "\r\n\"" + date + "\"\r\n"; }
std::string Record(const std::string& name, int count, const std::string& date = "01-31-1993") {
  return "\"" + name + "\",\"" + date + "\"," + std::to_string(count) + "\r\n";
}
const std::string kFreshLedger = "1\r\n" + Record("Nobody", 0);

// Another node in the middle of its run: a process that holds the ledger lock until this one
// lets it go. With a signal, it sends that to this process once this process waits for the lock.
class OtherNode {
 public:
  explicit OtherNode(int signalOnceWaited = 0) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) ADD_FAILURE() << "pipe";
    const pid_t waiter = getpid();
    child_ = fork();
    if (child_ == 0) {
      close(ready[0]);
      close(release[1]);
      const int fd = open(kLedgerLockFile, O_RDWR | O_CREAT, 0666);
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      if (fd < 0 || fcntl(fd, F_SETLK, &whole) != 0) _exit(1);
      if (write(ready[1], "L", 1) != 1) _exit(1);
      if (signalOnceWaited != 0) {
        pollfd released{release[0], POLLIN, 0};
        while (!Waits(waiter)) {
          if (poll(&released, 1, 1) != 0) _exit(0);  // the test is over before the door waited
        }
        kill(waiter, signalOnceWaited);
      }
      char byte;
      static_cast<void>(read(release[0], &byte, 1));  // until the test is done
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1) << "the other node did not take the lock";
    close(ready[0]);
  }
  ~OtherNode() {
    close(release_);
    waitpid(child_, nullptr, 0);
  }
  OtherNode(const OtherNode&) = delete;
  OtherNode& operator=(const OtherNode&) = delete;

 private:
  // Whether pid is blocked on a file lock: the kernel's lock table lists a waiter as "->".
  // The door's lock belongs to its open file, so /proc/locks shows its wait with no process
  // number: a waiter on the lock file's inode is the door (the test holds the only other lock).
  static bool Waits(pid_t) {
    struct stat st {};
    if (stat(kLedgerLockFile, &st) != 0) return false;
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
      if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos) return true;
    }
    return false;
  }
  pid_t child_ = -1;
  int release_ = -1;
};

// A local session: the sysop at the keyboard, who answers the continue prompt at once.
class DailyLimitRunTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    FileFakeReset();
    ProcessSetCommandTail("LOCAL");
  }
  void TearDown() override {
    FileFakeReset();
    RuntimeTest::TearDown();
  }
  static int RunDoor() {
    ProcessSetCommandTail("LOCAL");
    KeyboardFakeType("\r");
    return ExitCodeOf([] { DailyLimitRun(); });
  }
  // A caller of the board with a DOOR.SYS, who answers the continue prompt at once; returns
  // every byte the caller got.
  // With atPrompt, the caller waits a second at the continue prompt and atPrompt runs then.
  static std::string RunDoorFor(const std::string& userName, std::function<void()> atPrompt = nullptr,
                                int64_t lockWaitMs = kLockWaitMs, const std::string& dropPath = "door.sys") {
    std::vector<std::string> lines = DoorSysLines();
    lines[10] = userName;
    WriteFile(dropPath, Joined(lines, 1, 52, "\r\n"));
    WriteConfig("door.cfg", dropPath);
    ProcessSetCommandTail("door.cfg");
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
    EXPECT_EQ(ExitCodeOf([lockWaitMs] { DailyLimitRun(lockWaitMs); }), 0);
    ProcessSetCommandTail("LOCAL");
    return SerialFakeTakeSent();
  }
  // Whether another process could take the ledger lock right now.
  static bool OtherProcessCanLock() {
    const pid_t child = fork();
    if (child == 0) {
      const int fd = open("quotar.lck", O_RDWR);
      struct flock whole {};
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

// A huge limit must not carry a count past the 32-bit range.
TEST_F(DailyLimitRunTest, KnownCallerCountsOnePassMore) {
  struct Case {
    const char* limit;
    const char* count;
    const char* written;
  };
  const Case cases[] = {
      {"3", "2", "3"},
      {"10000000000", "2147483646", "2147483647"},
      {"10000000000", "2147483647", "2147483647"},  // at the ceiling it stays there
  };
  for (const Case& c : cases) {
    WriteFile("quotar.sys", LimitFile(c.limit, "01-31-1993"));
    WriteFile("quotar.dat", "2\r\n" + Record("Nobody", 0) + "\"SysOp\",\"01-31-1993\"," + c.count + "\r\n");
    EXPECT_EQ(RunDoor(), 0);
    EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + "\"SysOp\",\"01-31-1993\"," + c.written + "\r\n")
        << c.count;
    EXPECT_FALSE(FileExists("day.lim")) << c.count;
  }
}

// The day the ledger counts changes whenever the limit file holds another date than today's:
// across the year's end, and with the clock set back, where comparing dates as text would not.
TEST_F(DailyLimitRunTest, AnyOtherDateStartsANewDay) {
  struct Case {
    const char* stored;
    ClockTime now;
    bool newDay;
  };
  const Case cases[] = {
      {"12-31-1992", {1993, 1, 1, 0, 0, 5, 0}, true},      {"01-30-1993", {1993, 1, 31, 12, 34, 56, 0}, true},
      {"02-01-1993", {1993, 1, 31, 12, 34, 56, 0}, true},  // the clock set back a day
      {"01-31-1992", {1993, 1, 31, 12, 34, 56, 0}, true},  // the same day a year before
      {"01-31-1993", {1993, 1, 31, 12, 34, 56, 0}, false},
  };
  for (const Case& c : cases) {
    ClockSetFake(c.now);
    const std::string today = ClockDateText();
    WriteFile("quotar.sys", LimitFile("3", c.stored));
    WriteFile("quotar.dat", "2\r\n" + Record("Nobody", 0, c.stored) + Record("SysOp", 2, c.stored));
    EXPECT_EQ(RunDoor(), 0);
    EXPECT_EQ(ReadFile("quotar.dat"), c.newDay ? "2\r\n" + Record("Nobody", 0, today) + Record("SysOp", 1, today)
                                               : "2\r\n" + Record("Nobody", 0, c.stored) + Record("SysOp", 3, c.stored))
        << c.stored;
    EXPECT_EQ(ReadFile("quotar.sys"), LimitFile("3", c.newDay ? today : c.stored)) << c.stored;
  }
}

// The new day's limit file is written after the ledger: a run cut short between the two leaves
// yesterday's date, and the next run resets again rather than count on yesterday's ledger.
TEST_F(DailyLimitRunTest, ANewDayCutShortAfterTheLedgerResetsAgain) {
  WriteFile("quotar.sys", LimitFile("3", kYesterday));
  WriteFile("quotar.dat", "2\r\n" + Record("Nobody", 0, kYesterday) + Record("John Smith", 3, kYesterday));
  FileFakeWriteFailure(ENOSPC, 1);  // the ledger is written, the limit file is not
  const std::string sent = RunDoorFor("John Smith");
  FileFakeWriteFailure(0);
  EXPECT_TRUE(Has(sent, " cannot reset the day's files: Disk Full\x1b[0m"));
  EXPECT_FALSE(Has(sent, "Opening new record"));
  EXPECT_EQ(ReadFile("quotar.sys"), LimitFile("3", kYesterday));

  const std::string again = RunDoorFor("John Smith");
  EXPECT_TRUE(Has(again, "Opening new record for......John Smith"));
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + Record("John Smith", 1));
  EXPECT_EQ(ReadFile("quotar.sys"), LimitFile("3", "01-31-1993"));
  EXPECT_FALSE(FileExists("day.lim"));
}

// The board hangs up, or asks the door to end, while another node holds the ledger lock: the
// wait ends at once and the door with it, through the quiet shutdown, nothing of the ledger
// read or written.
TEST_F(DailyLimitRunTest, HangUpDuringTheLockWaitEndsTheDoorAtOnce) {
  const std::string ledger = "2\r\n" + Record("Nobody", 0) + Record("John Smith", 1);
  for (const int signo : {SIGHUP, SIGTERM}) {
    std::filesystem::remove("LINTEL.ERR");
    WriteFile("quotar.sys", LimitFile("3", "01-31-1993"));
    WriteFile("quotar.dat", ledger);
    SignalsUseReal();
    SignalsInstall();
    std::string sent;
    {
      OtherNode otherNode(signo);
      sent = RunDoorFor("John Smith");  // a wait to the bound would end in "Ledger busy"
    }
    SignalsCollect();  // nothing of this signal may reach the next case
    SignalsReset();
    EXPECT_FALSE(Has(sent, "cannot lock")) << signo;
    EXPECT_FALSE(Has(sent, "\x1b[17;1f")) << signo;
    EXPECT_FALSE(Has(sent, "\x1b[19;1f")) << signo;
    EXPECT_EQ(ReadFile("quotar.dat"), ledger) << signo;
    EXPECT_EQ(ReadFile("quotar.sys"), LimitFile("3", "01-31-1993")) << signo;
    EXPECT_FALSE(FileExists("day.lim")) << signo;
    EXPECT_FALSE(FileExists("LINTEL.ERR")) << signo;
  }
}

TEST_F(DailyLimitRunTest, LimitZeroAdmitsTheFirstUseOnly) {
  WriteFile("quotar.sys", LimitFile("0", kYesterday));
  EXPECT_TRUE(
      Has(RunDoorFor("SysOp"), " reports you may open this door  0 time(s) today."));  // the limit, not uses left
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
  const std::string spent = "2\r\n" + Record("Nobody", 0) + Record("SysOp", 3);  // refused at a limit of 3
  struct Case {
    const char* limitFile;  // nullptr: missing
    std::string ledger;     // "": missing
    int failWrite;          // errno of the first file write, 0: none
    const char* shown;
    const char* logged;
    const char* folder = nullptr;  // a file of the door's that is a folder here
    bool lockHeld = false;         // another node holds the ledger lock past the wait
    int failSync = 0;              // errno of the sync after syncsBefore good ones, 0: none
    int syncsBefore = 0;
    std::string ledgerAfter = "";  // "": the ledger as it was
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
      {"3\r\n\"01-31-1993\"\r\n", fresh, 0, "cannot lock quotar.lck: Path/File access error", "#  75  in Line 100  ON",
       "quotar.lck"},
      {"3\r\n\"01-31-1993\"\r\n", fresh, 0, "cannot lock quotar.lck: Ledger busy", "#  24  in Line 100  ON", nullptr,
       true},
      {"3\r\n\"01-31-1993\"\r\n", spent, 0, "cannot write day.lim: Path/File access error", "#  75  in Line 105  ON",
       "day.lim"},
      // A sync that fails is a write that failed: the temporary's, or at a new day the folder's,
      // which must hold the reset before the limit file dates the day.
      {"3\r\n\"01-31-1993\"\r\n", fresh, 0, "cannot write quotar.dat: Device I/O Error", "#  57  in Line 104  ON",
       nullptr, false, EIO},
      {"3\r\n\"01-30-1993\"\r\n", "1\r\n" + Record("Nobody", 0, kYesterday), 0,
       "cannot reset the day's files: Device I/O Error", "#  57  in Line 102  ON", nullptr, false, EIO, 1,
       "2\r\n" + Record("Nobody", 0) + Record("SysOp", 1)},
  };
  for (const Case& c : cases) {
    for (const char* name : {"quotar.sys", "quotar.dat", "LINTEL.ERR", "quotar.lck", "day.lim"})
      std::filesystem::remove_all(name);
    if (c.limitFile != nullptr) WriteFile("quotar.sys", c.limitFile);
    if (!c.ledger.empty()) WriteFile("quotar.dat", c.ledger);
    if (c.folder != nullptr) std::filesystem::create_directory(c.folder);
    std::optional<OtherNode> otherNode;
    if (c.lockHeld) otherNode.emplace();
    FileFakeWriteFailure(c.failWrite);
    FileFakeSyncFailure(c.failSync, c.syncsBefore);
    const std::string sent = RunDoorFor("SysOp", nullptr, c.lockHeld ? 0 : kLockWaitMs);
    FileFakeWriteFailure(0);
    FileFakeSyncFailure(0);
    otherNode.reset();
    EXPECT_TRUE(Has(sent, "\x1b[22;1f")) << c.shown;
    EXPECT_TRUE(Has(sent, std::string(" ") + c.shown + "\x1b[0m")) << c.shown;
    EXPECT_EQ(ReadFile("LINTEL.ERR"), std::string("Lintel: ERROR ") + c.logged + " 01-31-1993 AT 12:34:56\r\n");
    EXPECT_EQ(FileExists("quotar.sys"), c.limitFile != nullptr);
    if (c.limitFile != nullptr) {
      EXPECT_EQ(ReadFile("quotar.sys"), c.limitFile);
    }
    EXPECT_EQ(ReadFile("quotar.dat"), c.ledgerAfter.empty() ? c.ledger : c.ledgerAfter);
    EXPECT_FALSE(FileExists("day.lim"));
  }
}

// A group member's link in place of the door's file, to a file the member cannot read: nothing of
// it reaches the screens or the log, and a link to a file that does not exist reads the same.
TEST_F(DailyLimitRunTest, AnotherMembersLinkShowsNothingOfItsTarget) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  constexpr uid_t kMember = 12345;
  WriteFile("secret.txt", "7\r\n\"SECRET-LINE\"\r\n");
  struct Case {
    const char* file;
    const char* shown;
  };
  const Case cases[] = {
      {"quotar.sys", "cannot read quotar.sys: Permission denied"},
      {"quotar.dat", "cannot read quotar.dat: Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string seen[2], logged[2];
    for (int missing = 0; missing < 2; ++missing) {
      for (const char* name : {"quotar.sys", "quotar.dat", "LINTEL.ERR"}) std::filesystem::remove(name);
      WriteFile("quotar.sys", LimitFile("3", "01-31-1993"));
      WriteFile("quotar.dat", kFreshLedger);
      std::filesystem::remove(c.file);
      std::filesystem::create_symlink(missing ? "nothing.txt" : "secret.txt", c.file);
      ASSERT_EQ(lchown(c.file, kMember, kMember), 0);
      seen[missing] = RunDoorFor("SysOp");
      logged[missing] = ReadFile("LINTEL.ERR");
      EXPECT_TRUE(Has(seen[missing], c.shown)) << seen[missing];
      EXPECT_FALSE(Has(seen[missing] + logged[missing], "SECRET"));
      EXPECT_FALSE(Has(seen[missing], "reports you may open"));  // no verdict, nothing counted
    }
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(logged[0], logged[1]);
    EXPECT_EQ(ReadFile("secret.txt"), "7\r\n\"SECRET-LINE\"\r\n");
  }
}

// On a network file system a client may still serve the ledger as it was before another host's
// last rewrite: the door reads again until it meets the last one, and decides nothing on a view
// it cannot trust. A caller at the limit on the last ledger passes on none of the older ones.
TEST_F(DailyLimitRunTest, AStaleLedgerNeverAdmitsAndAStaleHandleNeverRefuses) {
  FileFakeSharedFolder();
  WriteFile("quotar.sys", LimitFile("3", "01-31-1993"));
  const std::string older = "2\r\n" + Record("Nobody", 0) + Record("SysOp", 2);
  WriteFile("quotar.dat", older);
  WriteFile("older.dat", older);
  const timespec longAgo[2] = {{0, UTIME_OMIT}, {725846400, 0}};
  utimensat(AT_FDCWD, "older.dat", longAgo, 0);
  RunDoorFor("SysOp");  // its third pass, written under the lock and recorded in it
  const std::string spent = "2\r\n" + Record("Nobody", 0) + Record("SysOp", 3);
  ASSERT_EQ(ReadFile("quotar.dat"), spent);
  const FileFault stale{0, 0, "older.dat"};

  FileFakeReadFaults("quotar.dat", {stale, stale});  // a cache that catches up
  std::string sent = RunDoorFor("SysOp");
  EXPECT_TRUE(Has(sent, "no more access to this door"));
  EXPECT_EQ(FileFakeTakePauses().size(), 2u);

  for (const char* name : {"LINTEL.ERR", "day.lim"}) std::filesystem::remove(name);
  FileFakeReadFaults("quotar.dat", std::vector<FileFault>(6, stale));  // one that does not
  sent = RunDoorFor("SysOp");
  EXPECT_TRUE(Has(sent, "cannot be sure it sees today's ledger: this visit is not counted."));
  EXPECT_TRUE(Has(sent, "The door's folder is on fuse: the SysOp must turn its caches off."));
  EXPECT_FALSE(Has(sent, "no more access") || Has(sent, "Updating your user record"));
  const std::string log = ReadFile("LINTEL.ERR");
  EXPECT_TRUE(log.starts_with("Lintel: ERROR #  71  in Line 103  ON 01-31-1993 AT 12:34:56\r\n")) << log;
  EXPECT_NE(log.find("NOTICE read quotar.dat: it still reads as an older version"), std::string::npos) << log;
  EXPECT_NE(log.find("attribute-timeout=0"), std::string::npos) << log;
  EXPECT_EQ(ReadFile("quotar.dat"), spent);
  EXPECT_FALSE(FileExists("day.lim"));

  // A handle that goes stale for a moment (another host's rename) costs a retry, not a caller.
  FileFakeReadFaults("quotar.dat", {FileFault{ESTALE, 0, ""}, FileFault{0, ESTALE, ""}, FileFault{ENOENT, 0, ""}});
  sent = RunDoorFor("Jane Caller");
  EXPECT_TRUE(Has(sent, "Opening new record for......Jane Caller"));
  EXPECT_EQ(ReadFile("quotar.dat"), "3\r\n" + Record("Nobody", 0) + Record("SysOp", 3) + Record("Jane Caller", 1));
}

// A process id that no process has any more.
pid_t GonePid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// A rewrite killed within the day leaves its temporary; the next run that rewrites in that
// folder removes it, in the door's folder and in the node's, and only what is the door's.
TEST_F(DailyLimitRunTest, EveryRunSweepsTheFoldersItRewrites) {
  WriteFile("quotar.sys", LimitFile("3", "01-31-1993"));  // no new day
  WriteFile("quotar.dat", kFreshLedger);
  std::filesystem::create_directory("node1");
  const std::string gone = std::to_string(GonePid());
  const std::string stale[] = {".quotar.dat." + gone + ".1.tmp", ".day.lim." + gone + ".2.tmp",
                               "node1/.DOOR.SYS." + gone + ".3.tmp"};
  const std::string kept[] = {"quotar.dat." + gone + ".1.tmp", "node1/.DOOR.SYS." + gone + ".tmp"};
  for (const std::string& name : stale) WriteFile(name, std::string(1000, 'x'));
  for (const std::string& name : kept) WriteFile(name, "x");
  RunDoorFor("SysOp", nullptr, kLockWaitMs, "node1/DOOR.SYS");
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + Record("SysOp", 1));
  for (const std::string& name : stale) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  for (const std::string& name : kept) EXPECT_TRUE(std::filesystem::exists(name)) << name;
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
