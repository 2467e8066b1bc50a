#include "app/daily_limit_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "app/ledger.h"
#include "platform/failure.h"
#include "door_fixture.h"
#include "platform/files.h"

namespace {

constexpr char kYesterday[] = "01-30-1993";  // the fixture's clock stands at 01-31-1993 12:34:56

std::string LimitFile(const std::string& limit, const std::string& date) { return limit + "\r\n\"" + date + "\"\r\n"; }
std::string Record(const std::string& name, int count, const std::string& date = "01-31-1993") {
  return "\"" + name + "\",\"" + date + "\"," + std::to_string(count) + "\r\n";
}
const std::string kFreshLedger = "1\r\n" + Record("Nobody", 0);

// A local session: the sysop at the keyboard, who answers the continue prompt at once.
class DailyLimitRunTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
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
};

TEST_F(DailyLimitRunTest, ThreePassesADayThenRefusal) {
  WriteFile("quotar.sys", LimitFile("3", kYesterday));
  WriteFile("quotar.dat", "2\r\n" + Record("Nobody", 0, kYesterday) + Record("SysOp", 3, kYesterday));

  EXPECT_NE(RunDoor(), -1);  // the new day: the reset comes before the look-up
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
  RunDoor();
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + Record("SysOp", 1));
  RunDoor();
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + Record("SysOp", 1));
  EXPECT_EQ(ReadFile("day.lim"), "\"01-31-1993\"\r\n");
}

// A broken file is reported on the screens and in the error log, and nothing is overwritten.
TEST_F(DailyLimitRunTest, BrokenFilesAreLoggedAndLeftAlone) {
  struct Case {
    const char* limitFile;   // nullptr: missing
    const char* ledger;      // nullptr: missing
    int failWrite;           // errno for the ledger write, 0: none
    const char* logLine;
  };
  const Case cases[] = {
      {nullptr, "1\r\n\"Nobody\",\"01-31-1993\",0\r\n", 0, "Lintel: ERROR #  53  in Line 101  ON 01-31-1993 AT 12:34:56\r\n"},
      {"3\r\n", "1\r\n\"Nobody\",\"01-31-1993\",0\r\n", 0, "Lintel: ERROR #  62  in Line 101  ON 01-31-1993 AT 12:34:56\r\n"},
      {"3\r\n\"01-31-1993\"\r\n", nullptr, 0, "Lintel: ERROR #  53  in Line 103  ON 01-31-1993 AT 12:34:56\r\n"},
      {"3\r\n\"01-31-1993\"\r\n", "2\r\n\"Nobody\",\"01-31-1993\",0\r\n\"SysOp\"\r\n", 0,
       "Lintel: ERROR #  62  in Line 103  ON 01-31-1993 AT 12:34:56\r\n"},
      {"3\r\n\"01-31-1993\"\r\n", "1\r\n\"Nobody\",\"01-31-1993\",0\r\n", ENOSPC,
       "Lintel: ERROR #  61  in Line 104  ON 01-31-1993 AT 12:34:56\r\n"},
      {"3\r\n\"01-30-1993\"\r\n", "1\r\n\"Nobody\",\"01-30-1993\",0\r\n", ENOSPC,
       "Lintel: ERROR #  61  in Line 102  ON 01-31-1993 AT 12:34:56\r\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("quotar.sys");
    std::filesystem::remove("quotar.dat");
    std::filesystem::remove("LINTEL.ERR");
    if (c.limitFile != nullptr) WriteFile("quotar.sys", c.limitFile);
    if (c.ledger != nullptr) WriteFile("quotar.dat", c.ledger);
    FileFakeWriteFailure(c.failWrite);
    EXPECT_NE(RunDoor(), -1);
    FileFakeWriteFailure(0);
    EXPECT_EQ(ReadFile("LINTEL.ERR"), c.logLine);
    EXPECT_EQ(FileExists("quotar.sys"), c.limitFile != nullptr);
    if (c.limitFile != nullptr) {
      EXPECT_EQ(ReadFile("quotar.sys"), c.limitFile);
    }
    EXPECT_EQ(FileExists("quotar.dat"), c.ledger != nullptr);
    if (c.ledger != nullptr) {
      EXPECT_EQ(ReadFile("quotar.dat"), c.ledger);
    }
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
