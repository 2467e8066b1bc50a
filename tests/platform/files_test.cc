#include "platform/files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "door_fixture.h"
#include "doubles/fake_files.h"
#include "doubles/fake_signals.h"
#include "platform/failure.h"
#include "platform/signals.h"

// GoogleTest finds this through the argument's namespace when it prints a failed comparison, so it
// must not move into the unnamed namespace. The names are indexed by the enumerator's value: a new
// outcome needs its name at the same position, or the index runs past the array.
void PrintTo(LockOutcome outcome, std::ostream* out) {
  constexpr const char* kNames[] = {"Acquired", "Interrupted", "TimedOut"};
  *out << kNames[static_cast<int>(outcome)];
}

namespace {

class FilesTest : public DoorTest {
 protected:
  // The fake is reset first, so that a write failure still armed cannot reach the base tear-down
  // or the next test.
  void TearDown() override {
    FileFakeReset();
    DoorTest::TearDown();
  }
};
namespace fs = std::filesystem;

// The failure the body ends in; kNoFailure when it returns.
const std::optional<DoorError> kNoFailure;
std::optional<DoorError> FailureOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const DoorFailure& failure) {
    return failure.error;
  }
  return kNoFailure;
}

// Keeps the permission, set-id and sticky bits and drops the file type that st_mode also carries.
// Links are followed, and the zeroed struct yields 0 for a missing file.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Hidden names count too, while "." and ".." do not, so a leftover temporary that starts with a
// dot raises the result.
int EntriesIn(const std::string& dir) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++count;
  return count;
}

TEST_F(FilesTest, ResolveMatchesEachComponentWithoutCase) {
  fs::create_directories("Node1/Work");
  WriteFile("Node1/DOOR.sys", "x");
  WriteFile("Node1/Work/Exact.txt", "x");
  WriteFile("Node1/Work/EXACT.TXT", "x");
  struct Case {
    std::string path, expected;
  };
  // Neither file is spelled exact.txt, and "X" sorts before "x" in byte order, so EXACT.TXT is
  // taken. Separators stay as given, a doubled slash included.
  const Case cases[] = {
      {"NODE1/DOOR.SYS", "Node1/DOOR.sys"},
      {"node1/door.sys", "Node1/DOOR.sys"},
      {"./NODE1//DOOR.SYS", "./Node1//DOOR.sys"},
      {dir_ + "/NODE1/DOOR.SYS", dir_ + "/Node1/DOOR.sys"},
      {"NODE1/WORK/EXACT.TXT", "Node1/Work/EXACT.TXT"},      // an exact match wins
      {"NODE1/WORK/exact.txt", "Node1/Work/EXACT.TXT"},      // else the first in byte order
      {"NODE1/MISSING/DOOR.SYS", "Node1/MISSING/DOOR.SYS"},  // a missing tail stays as given
      {"NODE1/DOOR.SYS/X", "Node1/DOOR.sys/X"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileResolve(c.path), c.expected) << c.path;
  EXPECT_TRUE(FileExists("NODE1/DOOR.SYS"));
  EXPECT_FALSE(FileExists("NODE1"));  // a folder is not a file
  EXPECT_FALSE(FileExists("NODE1/CHAIN.TXT"));
}

TEST_F(FilesTest, LinesEndAtAnyLineEndAndAtCtrlZ) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // CR LF ends one line, and so does a lone CR or LF: in the third case LF ends "a", CR LF ends an
  // empty line, one CR ends "b" and the last CR another empty line. A final line end adds no
  // further line.
  const Case cases[] = {
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},
      {"a\n\r\nb\r\r", {"a", "", "b", ""}},
      {"one\r\ntwo\x1a"
       "three\r\n",
       {"one", "two"}},
      {"\x1a\r\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTextLines(c.bytes), c.lines) << c.bytes;
  // The second argument bounds the number of lines, so "c" is not returned.
  EXPECT_EQ(SplitTextLines("a\r\nb\r\nc\r\n", 2), (std::vector<std::string>{"a", "b"}));

  WriteFile("drop.txt", "First\nSecond\r\nThird");
  EXPECT_EQ(FileReadLines("DROP.TXT"), (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_EQ(FileReadBytes("Drop.Txt"), "First\nSecond\r\nThird");
}

TEST_F(FilesTest, ReadFailuresCarryTheirNumbers) {
  WriteFile("plain", "x");
  fs::create_directory("folder");
  EXPECT_EQ(FailureOf([] { FileReadLines("MISSING.DAT"); }), DoorError::FileNotFound);
  EXPECT_EQ(FailureOf([] { FileReadLines("plain/inside"); }), DoorError::PathNotFound);
  EXPECT_EQ(FailureOf([] { FileReadBytes("folder"); }), DoorError::PathFileAccess);
}

TEST_F(FilesTest, RewriteKeepsNameAndPermissions) {
  WriteFile("Quotar.Dat", "old\r\n");
  chmod("Quotar.Dat", 0640);
  FileWriteWhole("QUOTAR.DAT", "new\r\n");
  EXPECT_EQ(ReadFile("Quotar.Dat"), "new\r\n");
  EXPECT_EQ(ModeOf("Quotar.Dat"), 0640u);
  EXPECT_EQ(EntriesIn("."), 1);  // no temporary left, no second spelling

  // The mask is fixed for this one write so that the mode is predictable: 0666 without the bits of
  // 022 is 0644. It belongs to the whole process, so the old value goes back at once.
  const mode_t mask = umask(022);
  FileWriteWhole("fresh.txt", "x");
  umask(mask);
  EXPECT_EQ(ModeOf("fresh.txt"), 0644u);

  // A link the sysop made stays a link; the file it points at gets the bytes.
  WriteFile("target.sys", "old");
  fs::create_symlink("target.sys", "link.sys");
  // The link must be followed before the rewrite: a rename onto the link itself would replace it
  // with a plain file and leave target.sys with its old bytes.
  FileWriteWhole("LINK.SYS", "via link");
  EXPECT_TRUE(fs::is_symlink("link.sys"));
  EXPECT_EQ(ReadFile("target.sys"), "via link");
}

TEST_F(FilesTest, FailedRewriteLeavesTheOldFile) {
  WriteFile("ledger.dat", "old\r\n");
  FileFakeWriteFailure(ENOSPC);
  EXPECT_EQ(FailureOf([] { FileWriteWhole("ledger.dat", "new\r\n"); }), DoorError::DiskFull);
  EXPECT_EQ(ReadFile("ledger.dat"), "old\r\n");
  EXPECT_EQ(EntriesIn("."), 1);
  FileFakeWriteFailure(ENOSPC, 1);  // the second write fails, the first lands
  FileWriteWhole("ledger.dat", "first\r\n");
  EXPECT_EQ(FailureOf([] { FileWriteWhole("ledger.dat", "second\r\n"); }), DoorError::DiskFull);
  EXPECT_EQ(ReadFile("ledger.dat"), "first\r\n");
  EXPECT_EQ(EntriesIn("."), 1);

  EXPECT_EQ(FailureOf([] { FileWriteWhole("ledger.dat/x", "new"); }), DoorError::PathNotFound);
  EXPECT_EQ(FailureOf([] { FileWriteWhole("nowhere/x", "new"); }), DoorError::FileNotFound);

  if (geteuid() != 0) {  // root writes into a read-only folder anyway
    fs::create_directory("locked");
    WriteFile("locked/file", "old");
    chmod("locked", 0555);
    EXPECT_EQ(FailureOf([] { FileWriteWhole("locked/file", "new"); }), DoorError::PermissionDenied);
    chmod("locked", 0755);
    EXPECT_EQ(ReadFile("locked/file"), "old");
  }
}

// A sync that fails may have lost the bytes: the write fails, and the old file stays in place.
TEST_F(FilesTest, FailedSyncIsAFailedWrite) {
  WriteFile("ledger.dat", "old\r\n");
  FileFakeRecordCalls();
  FileFakeSyncFailure(EIO);  // the temporary's own sync
  EXPECT_EQ(FailureOf([] { FileWriteWhole("ledger.dat", "new\r\n"); }), DoorError::DeviceIo);
  const std::vector<std::string> calls = FileFakeTakeCalls();
  ASSERT_EQ(calls.size(), 1u);  // no rename, no folder sync
  EXPECT_TRUE(calls[0].starts_with("sync .ledger.dat.")) << calls[0];
  EXPECT_EQ(ReadFile("ledger.dat"), "old\r\n");
  EXPECT_EQ(EntriesIn("."), 1);

  // The folder's sync, after the rename: the write is not known to be on the disk.
  FileFakeSyncFailure(EIO, 1);
  EXPECT_EQ(FailureOf([] { FileWriteWhole("ledger.dat", "new\r\n"); }), DoorError::DeviceIo);
  EXPECT_EQ(EntriesIn("."), 1);
  // Gathered, the failure comes where the sync is asked for (the end of the scope swallows it).
  {
    const FolderSyncsGathered gathered;
    FileWriteWhole("ledger.dat", "newer\r\n");
    FileFakeSyncFailure(EIO);
    EXPECT_EQ(FailureOf([] { FileSyncGatheredFolders(); }), DoorError::DeviceIo);
    FileWriteWhole("ledger.dat", "newest\r\n");
    FileFakeSyncFailure(EIO, 1);
  }
  EXPECT_EQ(ReadFile("ledger.dat"), "newest\r\n");
}

// A member who swaps the file for a link while the rewrite is under way (after its target was
// looked at, before the rename) gets the link replaced, never the link's target written.
class SwapBeforeRename final : public FileCalls {
 public:
  ssize_t Write(int fd, const iovec* pieces, int count) override { return writev(fd, pieces, count); }
  int Sync(int fd) override { return fsync(fd); }
  int Rename(const char* from, const char* to) override {
    unlink(to);
    if (symlink("victim", to) != 0) return -1;
    return rename(from, to);
  }
};

TEST_F(FilesTest, ALinkSwappedInBeforeTheRenameIsReplacedNotFollowed) {
  WriteFile("victim", "the victim's");
  WriteFile("quotar.dat", "old");
  SwapBeforeRename swapping;
  FilesInstall(&swapping);
  FileWriteWhole("quotar.dat", "new");
  FilesInstall(nullptr);
  EXPECT_FALSE(fs::is_symlink("quotar.dat"));
  EXPECT_EQ(ReadFile("quotar.dat"), "new");
  EXPECT_EQ(ReadFile("victim"), "the victim's");
}

// A member who sees a node's temporary names cannot plant the next ones and so stop its writes.
TEST_F(FilesTest, TemporaryNamesCannotBeForeseen) {
  WriteFile("ledger.dat", "old");
  FileFakeRecordCalls();
  FileWriteWhole("ledger.dat", "one");
  const std::string seen = FileFakeTakeCalls().at(0).substr(std::string_view("sync ").size());
  const size_t dot = seen.rfind('.', seen.size() - 5);
  const unsigned long last = std::stoul(seen.substr(dot + 1));
  const std::string stem = seen.substr(0, dot + 1);
  for (unsigned long next = last + 1; next <= last + 200; ++next)
    fs::create_symlink("/dev/null", stem + std::to_string(next) + ".tmp");
  FileWriteWhole("ledger.dat", "two");
  EXPECT_EQ(ReadFile("ledger.dat"), "two");
}

TEST_F(FilesTest, AppendCreatesThenAdds) {
  FileAppend("LINTEL.ERR", "one\r\n");
  FileAppend("lintel.err", "two\r\n");
  EXPECT_EQ(ReadFile("LINTEL.ERR"), "one\r\ntwo\r\n");
  FileFakeWriteFailure(ENOSPC);
  EXPECT_EQ(FailureOf([] { FileAppend("LINTEL.ERR", "three\r\n"); }), DoorError::DiskFull);
  EXPECT_EQ(FailureOf([] { FileAppend("LINTEL.ERR/x", "x"); }), DoorError::PathNotFound);
}

// Whether another process could take the write lock on path right now.
bool OtherProcessCanLock(const std::string& path) {
  // The lock is tried from a child because record locks of one process never conflict with each
  // other. The child leaves through _exit, which runs none of the test program's exit handlers,
  // and its end releases whatever it got. Status 0 means that the lock was free.
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    // A zeroed length, counted from offset 0, covers the file to its end, however far it grows.
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(FilesTest, LockExcludesOtherProcessesUntilReleased) {
  {
    FileLock lock;
    EXPECT_EQ(lock.Acquire("quotar.lck"), LockOutcome::Acquired);
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(fs::exists("quotar.lck"));
    EXPECT_FALSE(OtherProcessCanLock("quotar.lck"));
  }
  EXPECT_TRUE(OtherProcessCanLock("quotar.lck"));
  FileLock lock;
  EXPECT_EQ(FailureOf([&] { static_cast<void>(lock.Acquire("plain.lck/x")); }), DoorError::FileNotFound);
  fs::create_directory("folder.lck");
  EXPECT_EQ(FailureOf([&] { static_cast<void>(lock.Acquire("folder.lck")); }), DoorError::PathFileAccess);
  EXPECT_FALSE(lock.Held());
}

// Ends a wait that a regression would leave hanging: every ten seconds it runs rescue, so that
// the test fails instead of blocking. A passing test dismisses it long before.
class Watchdog {
 public:
  explicit Watchdog(std::function<void()> rescue)
      : thread_([this, rescue] {
          // wait_for returns false when ten seconds pass without a dismissal, so rescue runs and
          // the wait starts anew. The condition also catches a dismissal made before this thread
          // began to wait. rescue runs with the mutex held, so the destructor cannot get past it
          // halfway.
          std::unique_lock<std::mutex> hold(mutex_);
          while (!woken_.wait_for(hold, std::chrono::seconds(10), [this] { return dismissed_; })) rescue();
        }) {}
  // The flag is set under the mutex so that the wake-up cannot fall between the thread's check and
  // its wait. The join must come before the members are destroyed, as the thread uses them.
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      dismissed_ = true;
    }
    woken_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool dismissed_ = false;
  // Declared last because members are built in this order and the thread uses the other three as
  // soon as it starts.
  std::thread thread_;
};

// A lock held as a stuck node holds it. An OFD lock conflicts with the door's lock even inside
// this process, so no second process is needed.
int HoldOfdLock(const std::string& path) {
  // The returned descriptor carries the lock: the caller keeps it open for as long as the lock
  // must hold.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // Zeroing matters beyond the range: open-file-description locks require l_pid to be 0.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &whole), 0);
  return fd;
}

// The descriptor stays open, and unlocking what is already unlocked does no harm, so the watchdog
// may call this repeatedly.
void DropOfdLock(int fd) {
  struct flock whole {};
  whole.l_type = F_UNLCK;
  whole.l_whence = SEEK_SET;
  fcntl(fd, F_OFD_SETLK, &whole);
}

// signo for this thread after ms milliseconds, from a kernel timer.
timer_t SignalLater(int signo, long ms) {
  sigevent event{};
  // Aims the signal at the calling thread, the one about to wait; a signal for the whole process
  // could go to another thread.
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = signo;
  event._sigev_un._tid = gettid();
  timer_t timer{};
  EXPECT_EQ(timer_create(CLOCK_MONOTONIC, &event, &timer), 0);
  itimerspec span{};
  // ms must lie between 1 and 999: 0 would disarm the timer, and tv_nsec must stay below
  // 1,000,000,000. The interval stays zero, so the timer fires once.
  span.it_value.tv_nsec = ms * 1000000;
  timer_settime(timer, 0, &span, nullptr);
  return timer;
}

TEST_F(FilesTest, LockWaitEndsOnADoorSignalOrAfterItsBound) {
  SignalsUseReal();
  SignalsInstall();
  const int holder = HoldOfdLock("quotar.lck");
  Watchdog rescue([holder] { DropOfdLock(holder); });  // the old wait ended only when the lock came
  // Taken here because the same call inside the other thread would name that thread.
  const pthread_t self = pthread_self();

  enum class Raise { None, Pending, OtherThread, Timer };
  struct Case {
    const char* name;
    int64_t waitMs;
    Raise raise;
    int signo;
    LockOutcome expected;
  };
  // The 60-second bounds lie far beyond the watchdog's ten seconds. If a signal failed to end the
  // wait, the watchdog would drop the lock, the outcome would be Acquired, and the case would fail
  // without hanging.
  const Case cases[] = {
      {"no wait: one try", 0, Raise::None, 0, LockOutcome::TimedOut},
      {"a bound of a few ms", 3, Raise::None, 0, LockOutcome::TimedOut},
      {"SIGINT already pending", 60000, Raise::Pending, SIGINT, LockOutcome::Interrupted},
      {"SIGHUP from another thread", 60000, Raise::OtherThread, SIGHUP, LockOutcome::Interrupted},
      {"SIGTERM from a timer inside the wait", 60000, Raise::Timer, SIGTERM, LockOutcome::Interrupted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must start with no signal noted from the one before, since its checks expect flags
    // for its own signal only.
    SignalsInstall();
    std::thread other;
    timer_t timer{};
    if (c.raise == Raise::Pending) raise(c.signo);
    // The signal may land before the wait or during it, and either way the outcome must be
    // Interrupted.
    if (c.raise == Raise::OtherThread) other = std::thread([&] { pthread_kill(self, c.signo); });
    if (c.raise == Raise::Timer) timer = SignalLater(c.signo, 2);
    FileLock lock;
    EXPECT_EQ(lock.Acquire("quotar.lck", c.waitMs), c.expected);
    EXPECT_FALSE(lock.Held());
    if (other.joinable()) other.join();
    if (c.raise == Raise::Timer) timer_delete(timer);
    SignalsCollect();  // the signal is handed back to the door's own collection
    EXPECT_EQ(SignalHangupPending(), c.signo == SIGHUP);
    // SIGINT is noted as a request to terminate, just as SIGTERM is. The cases without a signal
    // have signo 0 and expect both flags down.
    EXPECT_EQ(SignalTerminatePending(), c.signo == SIGTERM || c.signo == SIGINT);
  }

  // The door's signals are blocked and collected as before the wait, not left to their defaults.
  SignalsInstall();
  raise(SIGHUP);
  SignalsCollect();
  EXPECT_TRUE(SignalHangupPending());

  // A lock given up while the door waits is taken.
  std::thread release([holder] { DropOfdLock(holder); });
  FileLock lock;
  // The other thread may unlock before or after this call begins; both orders end in Acquired.
  EXPECT_EQ(lock.Acquire("quotar.lck", 60000), LockOutcome::Acquired);
  release.join();
  EXPECT_TRUE(lock.Held());
  EXPECT_FALSE(OtherProcessCanLock("quotar.lck"));
  close(holder);
  SignalsForChild();  // the test process gets its default signals back
}

TEST_F(FilesTest, RewriteSyncsTheFileBeforeItsRenameAndTheFolderOnceAfter) {
  WriteFile("ledger.dat", "old");
  FileFakeRecordCalls();
  // The empty piece in the middle checks that writing the pieces together neither stops there nor
  // loses what follows.
  const std::string_view pieces[] = {"1\r\n", "", "\"A B\",\"01-31-1993\",2\r\n"};
  FileWriteWhole("LEDGER.DAT", pieces);
  const std::vector<std::string> calls = FileFakeTakeCalls();
  // The order is what protects the data: a rename before the file's sync could, after a power
  // loss, leave the name on a file whose bytes never reached the disk. The folder's sync then
  // makes the rename itself last.
  ASSERT_EQ(calls.size(), 3u);
  // The part of the name between the process number and .tmp is not known to the test, so the name
  // is taken from the first call and expected again in the rename.
  const std::string temporary = calls[0].substr(std::string_view("sync ").size());
  EXPECT_TRUE(calls[0].starts_with("sync .ledger.dat." + std::to_string(getpid()) + ".") && calls[0].ends_with(".tmp"))
      << calls[0];
  EXPECT_EQ(calls[1], "rename " + temporary + " ledger.dat");
  EXPECT_EQ(calls[2], "sync " + fs::path(dir_).filename().string());
  EXPECT_EQ(ReadFile("ledger.dat"), "1\r\n\"A B\",\"01-31-1993\",2\r\n");

  FileAppend("LINTEL.ERR", "one\r\n");  // a log line is not worth a sync
  EXPECT_TRUE(FileFakeTakeCalls().empty());
}

TEST_F(FilesTest, GatheredRewritesSyncEachFolderOnceAtTheScopesEnd) {
  WriteFile("ledger.dat", "old");
  WriteFile("DOOR.SYS", "old");
  fs::create_directory("node2");
  const std::string folder = fs::path(dir_).filename().string();
  FileFakeRecordCalls();
  // Tells folder syncs from file syncs by the .tmp ending that each file still has when it is
  // synced, and cuts off the five characters of "sync ".
  auto syncsOfFolders = [](const std::vector<std::string>& calls) {
    std::vector<std::string> folders;
    for (const std::string& call : calls)
      if (call.starts_with("sync ") && !call.ends_with(".tmp")) folders.push_back(call.substr(5));
    return folders;
  };
  {
    const FolderSyncsGathered gathered;
    FileWriteWhole("ledger.dat", "new");
    FileWriteWhole(dir_ + "/DOOR.SYS", "new");  // the same folder by another spelling
    FileWriteWhole("node2/DOOR.SYS", "new");
    {
      const FolderSyncsGathered inner;  // only the outermost scope's end syncs
    }
    // Taking the calls empties the record, so the check after the block sees only what the scope's
    // end adds. Three rewrites give a sync and a rename each, six in all.
    const std::vector<std::string> calls = FileFakeTakeCalls();
    EXPECT_EQ(calls.size(), 6u);  // each file synced before its rename
    EXPECT_TRUE(syncsOfFolders(calls).empty());
  }
  // Three rewrites touched two folders, and the first is synced once although it was named in two
  // ways.
  EXPECT_EQ(syncsOfFolders(FileFakeTakeCalls()), (std::vector<std::string>{folder, "node2"}));
  EXPECT_EQ(ReadFile("ledger.dat"), "new");

  // Synced on demand in the scope, and not again at its end.
  {
    const FolderSyncsGathered gathered;
    FileWriteWhole("ledger.dat", "newer");
    FileSyncGatheredFolders();
    EXPECT_EQ(syncsOfFolders(FileFakeTakeCalls()), std::vector<std::string>{folder});
  }
  EXPECT_TRUE(FileFakeTakeCalls().empty());
}

// Who owns a link in a shared folder, who owns the folder, and whether the door follows the link:
// the rule of a sticky folder, for writes and reads alike.
constexpr uid_t kOtherUser = 12345;
struct LinkOwners {
  const char* name;
  uid_t link, folder;
  bool followed;
};
std::vector<LinkOwners> LinkOwnerCases() {
  return {
      {"the door's own link", geteuid(), geteuid(), true},
      {"another user's link", kOtherUser, geteuid(), false},
      {"the folder owner's link", kOtherUser, kOtherUser, true},
  };
}

TEST_F(FilesTest, WritesFollowOnlyLinksOfTheDoorRootOrTheFolderOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  struct Write {
    const char* name;
    std::function<void(const std::string&)> write;
    std::string after;  // the victim's bytes once written through the link
  };
  const Write writes[] = {
      {"rewrite", [](const std::string& path) { FileWriteWhole(path, "new"); }, "new"},
      {"append", [](const std::string& path) { FileAppend(path, "new"); }, "oldnew"},
      {"lock", [](const std::string& path) { static_cast<void>(FileLock().Acquire(path, 0)); }, "old"},
  };
  int n = 0;
  for (const LinkOwners& o : LinkOwnerCases()) {
    for (const Write& w : writes) {
      SCOPED_TRACE(std::string(o.name) + ", " + w.name);
      const std::string base = "case" + std::to_string(++n);
      fs::create_directories(base + "/shared");
      WriteFile(base + "/victim", "old");
      fs::create_symlink("../victim", base + "/shared/link");
      fs::create_symlink("../created", base + "/shared/dangling");
      ASSERT_EQ(lchown((base + "/shared/link").c_str(), o.link, o.link), 0);
      ASSERT_EQ(lchown((base + "/shared/dangling").c_str(), o.link, o.link), 0);
      ASSERT_EQ(chown((base + "/shared").c_str(), o.folder, o.folder), 0);

      const std::optional<DoorError> viaLink = FailureOf([&] { w.write(base + "/shared/link"); });
      const std::optional<DoorError> viaDangling = FailureOf([&] { w.write(base + "/shared/dangling"); });
      const std::optional<DoorError> expected = o.followed ? kNoFailure : DoorError::PermissionDenied;
      EXPECT_EQ(viaLink, expected);
      EXPECT_EQ(viaDangling, expected);
      EXPECT_EQ(ReadFile(base + "/victim"), o.followed ? w.after : "old");
      EXPECT_EQ(fs::exists(base + "/created"), o.followed);
      EXPECT_EQ(EntriesIn(base), o.followed ? 3 : 2);  // no temporary left beside the victim
      EXPECT_TRUE(fs::is_symlink(base + "/shared/link"));
    }
  }
}

// The write rule holds for reads: another member's link is refused the same way whether its
// target exists or not, so a read can neither show a file nor tell that it is there.
TEST_F(FilesTest, ReadsFollowOnlyLinksOfTheDoorRootOrTheFolderOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a link to another user needs root";
  WriteFile("secret", "SECRET\r\n");
  struct Read {
    const char* name;
    std::function<std::string(const std::string&)> read;
  };
  const Read reads[] = {
      {"bytes", [](const std::string& path) { return FileReadBytes(path); }},
      {"lines", [](const std::string& path) { return FileReadLines(path).at(0); }},
      {"if present", [](const std::string& path) { return FileReadBytesIfPresent(path).value_or("none"); }},
      {"by record", [](const std::string& path) { return FileReader(path).ReadAt(0, 6); }},
  };
  int n = 0;
  for (const LinkOwners& o : LinkOwnerCases()) {
    SCOPED_TRACE(o.name);
    const std::string base = "case" + std::to_string(++n);
    fs::create_directories(base);
    fs::create_symlink("../secret", base + "/QUOTAR.SYS");  // found by its upper-case name too
    fs::create_symlink("../missing", base + "/quotar.dat");
    fs::create_symlink("QUOTAR.SYS", base + "/chain");  // the door's link to a refused one
    for (const char* link : {"/QUOTAR.SYS", "/quotar.dat"}) ASSERT_EQ(lchown((base + link).c_str(), o.link, o.link), 0);
    ASSERT_EQ(chown(base.c_str(), o.folder, o.folder), 0);
    for (const Read& r : reads) {
      SCOPED_TRACE(r.name);
      std::string got;
      EXPECT_EQ(FailureOf([&] { got = r.read(base + "/quotar.sys"); }),
                o.followed ? kNoFailure : DoorError::PermissionDenied);
      EXPECT_EQ(FailureOf([&] { got = r.read(base + "/chain"); }),
                o.followed ? kNoFailure : DoorError::PermissionDenied);
      EXPECT_EQ(got, o.followed ? r.read("secret") : "");
      const std::optional<DoorError> missing = FailureOf([&] { r.read(base + "/quotar.dat"); });
      if (o.followed)
        EXPECT_TRUE(missing == DoorError::FileNotFound || (!missing && r.name == std::string("if present")));
      else EXPECT_EQ(missing, DoorError::PermissionDenied);
    }
    EXPECT_TRUE(FileExists(base + "/quotar.sys"));
    EXPECT_EQ(FileExists(base + "/quotar.dat"), !o.followed);  // a refused link is there, whatever it points at
  }
}

TEST_F(FilesTest, ReadsTakeRegularFilesOnlyAndNeverBlockOnAFifo) {
  ASSERT_EQ(mkfifo("door.sys", 0666), 0);
  fs::create_directory("folder");
  const std::string fifo = dir_ + "/door.sys";
  // The old open waited for a writer for ever; this one comes only if the open blocks.
  Watchdog rescue([fifo] {
    const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) close(writer);
  });
  for (const std::string path : {"DOOR.SYS", "/dev/null", "folder"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FailureOf([&] { FileReadBytes(path); }), DoorError::PathFileAccess);
    EXPECT_EQ(FailureOf([&] { FileReadLines(path, 3, kLineFileMaxBytes); }), DoorError::PathFileAccess);
    EXPECT_EQ(FailureOf([&] { FileReadBytesIfPresent(path); }), DoorError::PathFileAccess);
    EXPECT_EQ(FailureOf([&] { FileReader reader(path); }), DoorError::PathFileAccess);
  }
  // Nor do the writes block: a FIFO nobody reads is no log, and no lock file.
  EXPECT_EQ(FailureOf([] { FileAppend("door.sys", "x"); }), DoorError::DeviceUnavailable);
  EXPECT_EQ(FailureOf([] { static_cast<void>(FileLock().Acquire("door.sys")); }), DoorError::PathFileAccess);
}

TEST_F(FilesTest, ReadsStopAtTheirLimit) {
  WriteFile("door.sys", std::string(100, 'x'));
  struct Case {
    size_t limit;
    std::optional<DoorError> failure;
  };
  for (const Case c : {Case{100, kNoFailure}, Case{99, DoorError::MalformedFile}, Case{0, DoorError::MalformedFile}}) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(FailureOf([&] { EXPECT_EQ(FileReadBytes("DOOR.SYS", c.limit).size(), 100u); }), c.failure);
    EXPECT_EQ(FailureOf([&] { FileReadLines("door.sys", 1, c.limit); }), c.failure);
    EXPECT_EQ(FailureOf([&] { FileReadBytesIfPresent("door.sys", c.limit); }), c.failure);
    EXPECT_EQ(FailureOf([&] { FileReader("door.sys").ReadAll(c.limit); }), c.failure);
  }
  WriteFile("empty", "");
  EXPECT_EQ(FileReadBytes("empty", 0), "");
  EXPECT_EQ(FileReadBytesIfPresent("MISSING.SYS"), std::nullopt);
  EXPECT_EQ(FileReadBytesIfPresent("missing/door.sys"), std::nullopt);
  EXPECT_EQ(FileReadBytesIfPresent("door.sys/x"), std::nullopt);

  // A file whose size says nothing (a kernel file) is held to the limit as it is read.
  EXPECT_EQ(FailureOf([] { FileReadBytes("/proc/self/status", 16); }), DoorError::MalformedFile);
  EXPECT_NE(FileReadBytes("/proc/self/status").find("Name:"), std::string::npos);

  // A file of records is read by record.
  WriteFile("Users.Sys", "AAAABBBBCC");
  const FileReader users("USERS.SYS");
  EXPECT_EQ(users.Size(), 10u);
  EXPECT_EQ(users.ReadAt(0, 4), "AAAA");
  EXPECT_EQ(users.ReadAt(4, 4), "BBBB");
  EXPECT_EQ(users.ReadAt(8, 4), "CC");
  EXPECT_EQ(users.ReadAt(12, 4), "");
  EXPECT_EQ(users.ReadAll(10), "AAAABBBBCC");
  EXPECT_EQ(FailureOf([] { FileReader reader("NOUSERS.SYS"); }), DoorError::FileNotFound);
}

// A rewrite killed between its write and its rename, in a child that ends inside the sync.
class DieInSync final : public FileCalls {
 public:
  ssize_t Write(int fd, const iovec* pieces, int count) override { return writev(fd, pieces, count); }
  // _exit skips destructors and handlers, so nothing can remove the temporary, as after a kill.
  // Status 0 tells the parent that the rewrite really reached its sync.
  int Sync(int) override { _exit(0); }
  int Rename(const char* from, const char* to) override { return rename(from, to); }
};

TEST_F(FilesTest, TemporariesOfAKilledRewriteAreRemovedAndNoOthers) {
  WriteFile("quotar.dat", "old");
  const pid_t killed = fork();
  if (killed == 0) {
    static DieInSync dying;
    FilesInstall(&dying);
    try {
      FileWriteWhole("quotar.dat", "new");
    } catch (...) {
    }
    _exit(1);
  }
  int status = 0;
  waitpid(killed, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::string dead = std::to_string(killed);

  const std::vector<std::string> kept = {
      "quotar.dat",
      ".quotar.dat.1.7.tmp",            // its process is alive
      ".day.lim." + dead + ".9.tmp",    // held by a writer this host cannot see
      "quotar.dat." + dead + ".1.tmp",  // not the name of a rewrite
      ".quotar." + dead + ".tmp",
      ".." + dead + ".2.tmp",
      ".folder." + dead + ".4.tmp",  // a folder, not a file
      ".link." + dead + ".3.tmp",    // a link, not a file
  };
  for (size_t i = 1; i + 2 < kept.size(); ++i) WriteFile(kept[i], "x");
  fs::create_directory(kept[kept.size() - 2]);
  fs::create_symlink("quotar.dat", kept.back());
  const int writer = HoldOfdLock(kept[2]);
  ASSERT_EQ(EntriesIn("."), static_cast<int>(kept.size()) + 1);

  EXPECT_EQ(FileRemoveStaleTemporaries("."), 1);
  close(writer);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(".")) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = kept;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
  EXPECT_EQ(ReadFile("quotar.dat"), "old");
  EXPECT_EQ(FileRemoveStaleTemporaries("no such folder"), 0);
}

TEST_F(FilesTest, EveryRewriteSweepsItsOwnFolderFirst) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const std::string gone = std::to_string(child);
  fs::create_directories("node1");
  fs::create_directories("other");
  const std::string door = ".quotar.dat." + gone + ".1.tmp", node = "node1/.DOOR.SYS." + gone + ".2.tmp",
                    elsewhere = "other/.DOOR.SYS." + gone + ".3.tmp";
  for (const std::string& name : {door, node, elsewhere}) WriteFile(name, "x");
  FileWriteWhole("node1/DOOR.SYS", "drop");
  EXPECT_FALSE(fs::exists(node));
  EXPECT_TRUE(fs::exists(door));
  FileWriteWhole("day.lim", "flag");  // any rewrite in the folder, not only the ledger's
  EXPECT_FALSE(fs::exists(door));
  EXPECT_TRUE(fs::exists(elsewhere));
}

// A run (its folder syncs gathered) sweeps a folder at its first rewrite there, by whichever
// spelling, and not again before the run ends; the next run sweeps it again.
TEST_F(FilesTest, ARunSweepsEachFolderAtItsFirstRewriteThere) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const std::string gone = std::to_string(child);
  const std::string before = ".quotar.dat." + gone + ".1.tmp", during = ".day.lim." + gone + ".2.tmp";
  WriteFile(before, "x");
  {
    const FolderSyncsGathered run;
    FileWriteWhole("quotar.dat", "ledger");
    EXPECT_FALSE(fs::exists(before));
    WriteFile(during, "x");
    FileWriteWhole(dir_ + "/day.lim", "flag");  // the same folder by another spelling
    EXPECT_TRUE(fs::exists(during));
  }
  const FolderSyncsGathered next;
  FileWriteWhole("quotar.dat", "ledger");
  EXPECT_FALSE(fs::exists(during));
  EXPECT_EQ(ReadFile("day.lim"), "flag");
}

namespace shared_folder {

using namespace std::string_literals;

FileIdentity IdentityOfFile(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return {static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Two versions of the ledger, as a board on a network file system has them: the one the last
// holder of the lock wrote (and recorded), and an older one a client's cache may still serve.
class SharedFolderTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    FileFakeSharedFolder();
    WriteFile("older.dat", "OLD\r\n");
    const timespec long_ago[2] = {{0, UTIME_OMIT}, {725846400, 0}};
    utimensat(AT_FDCWD, "older.dat", long_ago, 0);
    FileLock writer;
    ASSERT_EQ(writer.Acquire("quotar.lck"), LockOutcome::Acquired);
    const std::string_view text[] = {"NEW\r\n"};
    FileWriteWhole("quotar.dat", text, writer);
  }
};

TEST_F(SharedFolderTest, ReadsUnderTheLockRetryUntilTheyMeetTheFileLastWritten) {
  const FileFault estaleOpen{ESTALE, 0, ""}, renaming{ENOENT, 0, ""}, estaleStat{0, ESTALE, ""},
      older{0, 0, "older.dat"};
  struct Case {
    const char* name;
    std::vector<FileFault> faults;
    std::optional<DoorError> failure;
    std::vector<int64_t> pauses;
  };
  const std::vector<int64_t> all = {10, 30, 100, 300, 1000};
  const Case cases[] = {
      {"nothing in the way", {}, kNoFailure, {}},
      {"a stale handle, then a rename on its way", {estaleOpen, renaming}, kNoFailure, {10, 30}},
      {"a handle gone stale after the open", {estaleStat}, kNoFailure, {10}},
      {"an older version twice", {older, older}, kNoFailure, {10, 30}},
      {"an older version every time", std::vector<FileFault>(6, older), DoorError::NotCurrent, all},
      {"a stale handle every time", std::vector<FileFault>(6, estaleStat), DoorError::NotCurrent, all},
      {"missing every time", std::vector<FileFault>(6, renaming), DoorError::FileNotFound, all},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileLock lock;
    ASSERT_EQ(lock.Acquire("quotar.lck"), LockOutcome::Acquired);
    FileFakeReadFaults("quotar.dat", c.faults);
    std::string read;
    EXPECT_EQ(FailureOf([&] { read = FileReadCurrent("quotar.dat", 100, lock); }), c.failure);
    EXPECT_EQ(read, !c.failure ? "NEW\r\n" : "");
    EXPECT_EQ(FileFakeTakePauses(), c.pauses);
  }
}

TEST_F(SharedFolderTest, ANewerFileIsTakenAndWhatHasNoRecordIsNotChecked) {
  // Put there outside the lock (the sysop's editor) after the last rewrite: it is the current one.
  WriteFile("newer.dat", "HAND\r\n");
  FileLock lock;
  ASSERT_EQ(lock.Acquire("quotar.lck"), LockOutcome::Acquired);
  const FileIdentity written = *lock.Known("quotar.dat");
  EXPECT_EQ(written, IdentityOfFile("quotar.dat"));
  FileFakeReadFaults("quotar.dat", {FileFault{0, 0, "newer.dat"}});
  EXPECT_EQ(FileReadCurrent("quotar.dat", 100, lock), "HAND\r\n");
  EXPECT_EQ(lock.Known("quotar.dat"), IdentityOfFile("newer.dat"));
  // No record of quotar.sys yet: whatever is there is taken.
  WriteFile("quotar.sys", "3\r\n");
  FileFakeReadFaults("quotar.sys", {FileFault{0, 0, "older.dat"}});
  EXPECT_EQ(FileReadCurrent("quotar.sys", 100, lock), "OLD\r\n");
  EXPECT_TRUE(FileFakeTakePauses().empty());
  lock.Release();

  // The sysop's way to have an older file taken (a backup put back): the record emptied in place.
  ASSERT_EQ(truncate("quotar.lck", 0), 0);
  FileLock after;
  ASSERT_EQ(after.Acquire("quotar.lck"), LockOutcome::Acquired);
  FileFakeReadFaults("quotar.dat", {FileFault{0, 0, "older.dat"}});
  EXPECT_EQ(FileReadCurrent("quotar.dat", 100, after), "OLD\r\n");
  EXPECT_TRUE(FileFakeTakePauses().empty());
}

TEST_F(SharedFolderTest, ALocalFolderIsItsOwnTruth) {
  FileFakeReset();  // the scratch folder's own file system again
  FileLock lock;
  ASSERT_EQ(lock.Acquire("quotar.lck"), LockOutcome::Acquired);
  FileFakeReadFaults("quotar.dat", {FileFault{0, 0, "older.dat"}});
  EXPECT_EQ(FileReadCurrent("quotar.dat", 100, lock), "OLD\r\n");
  EXPECT_TRUE(FileFakeTakePauses().empty());
}

// The record lives in the lock file from one holder to the next; each rewrite is stamped later
// than every version before it, even when another node's clock ran ahead.
TEST_F(SharedFolderTest, RewritesAreStampedLaterThanAnyVersionBefore) {
  const FileIdentity first = IdentityOfFile("quotar.dat");
  EXPECT_NE(ReadFile("quotar.lck").find("file quotar.dat " + std::to_string(first.inode) + " 5 "), std::string::npos)
      << ReadFile("quotar.lck");
  FileLock lock;
  ASSERT_EQ(lock.Acquire("quotar.lck"), LockOutcome::Acquired);
  EXPECT_EQ(lock.Known("quotar.dat"), first);
  FileIdentity ahead = first;
  ahead.seconds = std::time(nullptr) + 3600;
  lock.Saw("quotar.dat", ahead);
  const std::string_view text[] = {"NEWER\r\n"};
  FileWriteWhole("quotar.dat", text, lock);
  const FileIdentity second = IdentityOfFile("quotar.dat");
  EXPECT_TRUE(ahead.StampedBefore(second));
  EXPECT_EQ(lock.Known("quotar.dat"), second);
  lock.Release();
  FileLock next;
  ASSERT_EQ(next.Acquire("quotar.lck"), LockOutcome::Acquired);
  EXPECT_EQ(next.Known("quotar.dat"), second);
  EXPECT_EQ(FileLockHeldOn("quotar.lck"), &next);
  next.Release();
  EXPECT_EQ(FileLockHeldOn("quotar.lck"), nullptr);
}

// A lock granted while its record names a living holder of this host: the file system hands
// each of its users a lock of their own.
// On a shared folder the record is read through a second descriptor of the lock file; closing it
// must not let the lock go, as it would a process-owned lock: another node's try fails while the
// lock is held, and succeeds once it is released.
TEST_F(SharedFolderTest, TheLockOutlivesTheRecordsOwnRead) {
  auto anotherNodeGetsIt = [] {
    const pid_t node = fork();
    if (node == 0) {
      const int fd = open("quotar.lck", O_RDWR);
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      _exit(fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(node, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  FileLock lock;
  ASSERT_EQ(lock.Acquire("quotar.lck"), LockOutcome::Acquired);
  FileReadCurrent("quotar.dat", 1024, lock);
  EXPECT_FALSE(anotherNodeGetsIt());
  lock.Release();
  EXPECT_TRUE(anotherNodeGetsIt());
}

TEST_F(SharedFolderTest, ALockGrantedWhileALivingHolderHoldsItIsTold) {
  std::string boot;
  std::getline(std::ifstream("/proc/sys/kernel/random/boot_id"), boot);
  int hold[2];
  ASSERT_EQ(pipe(hold), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    close(hold[1]);
    char byte;
    static_cast<void>(read(hold[0], &byte, 1));
    _exit(0);
  }
  std::string stat;
  std::getline(std::ifstream("/proc/" + std::to_string(holder) + "/stat"), stat);
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;  // field 22: its start
  struct Case {
    const char* name;
    std::string record;
    bool told;
  };
  const Case cases[] = {
      {"a living holder here", "held " + boot + " " + std::to_string(holder) + " " + field + "\n", true},
      {"a holder that let it go", "free " + boot + " " + std::to_string(holder) + " " + field + "\n", false},
      {"a later process of the number", "held " + boot + " " + std::to_string(holder) + " 1\n", false},
      {"another host's holder", "held 0000 " + std::to_string(holder) + " " + field + "\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("quotar.lck", c.record);
    FileLock lock;
    ASSERT_EQ(lock.Acquire("quotar.lck"), LockOutcome::Acquired);
    EXPECT_EQ(lock.LockNotShared().find("does not share locks") != std::string::npos, c.told) << lock.LockNotShared();
    EXPECT_TRUE(ReadFile("quotar.lck").starts_with("held " + boot + " " + std::to_string(getpid()) + " "));
  }
  close(hold[0]);
  close(hold[1]);
  waitpid(holder, nullptr, 0);
}

}  // namespace shared_folder

}  // namespace
