#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>

#include "platform/failure.h"
#include "platform/signal_mask.h"

namespace {

class SystemCalls final : public FileCalls {
 public:
  ssize_t Write(int fd, const iovec* pieces, int count) override { return writev(fd, pieces, count); }
  int Sync(int fd) override { return fsync(fd); }
  int Rename(const char* from, const char* to) override { return rename(from, to); }
};

SystemCalls systemCalls;
FileCalls* calls = &systemCalls;

// Opened so that neither a FIFO nor a terminal can block the open or become ours.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool SameIgnoringCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    auto fold = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; };
    if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// The entry of dir that matches name: the exact name when it exists, else the first (in byte
// order, so the choice is stable) that differs only in the case of a-z; "" for none.
std::string MatchInDirectory(const std::string& dir, const std::string& name, bool exactMissing) {
  struct stat st {};
  const std::string exact = dir.empty() ? name : dir.back() == '/' ? dir + name : dir + "/" + name;
  if (!exactMissing && lstat(exact.c_str(), &st) == 0) return name;
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return "";
  std::string best;
  while (dirent* entry = readdir(listing)) {
    if (SameIgnoringCase(name, entry->d_name) && (best.empty() || best > entry->d_name)) best = entry->d_name;
  }
  closedir(listing);
  return best;
}

// The path with each component matched on disk, for a path not found as written.
std::string ResolveComponents(const std::string& path) {
  std::string result;
  size_t start = 0;
  bool found = true;      // once a component is missing, the rest is kept as given
  bool asWritten = true;  // every component so far found as written: the last one cannot be
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    std::string onDisk = component;
    if (found && !component.empty() && component != "." && component != "..") {
      const bool last = end == path.size();
      onDisk = MatchInDirectory(start == 0 ? "" : result.empty() ? "/" : result, component, last && asWritten);
      asWritten = asWritten && onDisk == component;
      if (onDisk.empty()) {
        found = false;
        onDisk = component;
      }
    }
    if (start > 0) result += '/';
    result += onDisk;
    start = end + 1;
  }
  return result;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The errno of the read path's last failure, for FileReadCurrent's retries (ESTALE, ENOENT).
int readFailedErrno = 0;
[[noreturn]] void FailRead(int err, const std::string& detail) {
  readFailedErrno = err;
  FailWithErrno(err, detail);
}

// fd's file, when it is a regular one, with its size (and all of fstat's in seen); otherwise fd
// is closed and this throws.
int CheckRegular(int fd, const std::string& shown, uint64_t& size, struct stat* seen = nullptr) {
  struct stat st {};
  if (calls->Stat(fd, &st) != 0) {
    const int err = errno;
    close(fd);
    FailRead(err, "stat " + shown);
  }
  if (seen != nullptr) *seen = st;
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    // A folder gave EISDIR and this number before; a FIFO or a device is as little a file.
    Fail(DoorError::PathFileAccess, "open " + shown + ": not a regular file");
  }
  size = static_cast<uint64_t>(st.st_size);
  return fd;
}

// Up to count bytes from offset; fewer only at the end of the file. A regular file with a size
// reads short only at its end; a kernel file (size 0) may read short anywhere.
size_t ReadInto(int fd, char* into, size_t count, uint64_t offset, const std::string& shown, bool shortIsEnd) {
  size_t have = 0;
  while (have < count) {
    const ssize_t n = pread(fd, into + have, count - have, static_cast<off_t>(offset + have));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailRead(errno, "read " + shown);
    if (n == 0) break;
    have += static_cast<size_t>(n);
    if (shortIsEnd) break;
  }
  return have;
}

// The whole file in one buffer sized from fstat; a byte more is asked for, so that a file that
// grew since (or a limit passed) is seen without a second pass.
std::string ReadWhole(int fd, uint64_t size, size_t maxBytes, const std::string& shown) {
  auto tooLong = [&] {
    Fail(DoorError::MalformedFile, "read " + shown + ": longer than " + std::to_string(maxBytes) + " bytes");
  };
  if (size > maxBytes) tooLong();
  std::string bytes(static_cast<size_t>(size) + 1, '\0');
  size_t have = 0;
  for (;;) {
    const size_t got = ReadInto(fd, bytes.data() + have, bytes.size() - have, have, shown, size > 0);
    have += got;
    if (have < bytes.size()) break;
    if (have > maxBytes) tooLong();
    bytes.resize(std::min(maxBytes, 2 * have) + 1);
  }
  if (have > maxBytes) tooLong();
  bytes.resize(have);
  return bytes;
}

// ReadWhole of a descriptor just opened, closed however the read ends.
std::string ReadWholeAndClose(int fd, uint64_t size, size_t maxBytes, const std::string& shown) {
  try {
    std::string bytes = ReadWhole(fd, size, maxBytes, shown);
    close(fd);
    return bytes;
  } catch (...) {
    close(fd);
    throw;
  }
}

// The rule Linux applies to links in sticky folders: a link is followed only when its owner is
// the one who follows it, root, or the owner of the folder the link is in.
bool LinkOwnerTrusted(const std::string& link, uid_t owner) {
  if (owner == geteuid() || owner == 0) return true;
  const std::string folder = FolderOf(link);
  struct stat dir {};
  return stat(folder.empty() ? "." : folder.c_str(), &dir) == 0 && dir.st_uid == owner;
}

// Where the link at link points, when the rule lets the door follow it (else DoorFailure,
// "Permission denied", before anything of the link's target is looked at); nullopt when link is
// no link (any more). The owner checked and the text read are of one link, held by an O_PATH
// descriptor, so a link swapped in between is never followed.
std::optional<std::string> FollowTrustedLink(const std::string& link, const std::string& shown, const char* doing) {
  const int fd = open(link.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) FailRead(errno, std::string(doing) + " " + shown);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISLNK(st.st_mode)) {
    close(fd);
    return std::nullopt;
  }
  if (!LinkOwnerTrusted(link, st.st_uid)) {
    close(fd);
    Fail(DoorError::PermissionDenied,
         std::string(doing) + " " + shown + ": refused link " + link + " of uid " + std::to_string(st.st_uid));
  }
  char text[PATH_MAX];
  const ssize_t n = readlinkat(fd, "", text, sizeof text - 1);
  const int err = errno;
  close(fd);
  if (n <= 0) FailWithErrno(n < 0 ? err : ENOENT, "readlink " + shown);
  const std::string pointed(text, static_cast<size_t>(n));
  return pointed.front() == '/' ? pointed : FolderOf(link) + pointed;
}

constexpr int kMostLinkHops = 40;

// Opens path for reading: as written first, and only when that is missing through FileResolve;
// a link on the way is followed only as the rule allows. Returns -1 for a missing file when
// missingOk.
int OpenForReading(const std::string& path, uint64_t& size, bool missingOk, struct stat* seen = nullptr) {
  std::string target = path;
  bool resolved = false;
  int err = 0;
  for (int hops = 0; hops <= kMostLinkHops; ++hops) {
    const int fd = calls->OpenToRead(target.c_str(), kReadFlags | O_NOFOLLOW);
    if (fd >= 0) return CheckRegular(fd, path, size, seen);
    err = errno;
    if (err == ELOOP) {
      if (const std::optional<std::string> next = FollowTrustedLink(target, path, "read")) target = *next;
      continue;  // a link there no more is opened again
    }
    if ((err == ENOENT || err == ENOTDIR) && !resolved && target == path) {
      resolved = true;
      target = ResolveComponents(path);
      if (target != path) continue;
    }
    break;
  }
  if (missingOk && (err == ENOENT || err == ENOTDIR)) return -1;
  FailRead(err, "open " + path);
}

// Where a write to path lands: its name on disk, through each link the rule allows, so that a
// link a sysop made stays a link and the file it points at gets the bytes. st holds what is
// there (st_mode 0: nothing yet).
std::string WriteTarget(const std::string& path, struct stat& st) {
  std::string target = path;
  st = {};
  if (lstat(target.c_str(), &st) != 0) {
    st = {};
    target = ResolveComponents(path);
    if (target == path || lstat(target.c_str(), &st) != 0) {
      st = {};
      return target;  // a new file
    }
  }
  for (int hops = 0;; ++hops) {
    if (!S_ISLNK(st.st_mode)) return target;
    if (hops == kMostLinkHops) FailWithErrno(ELOOP, "write " + path);
    if (const std::optional<std::string> next = FollowTrustedLink(target, path, "write")) target = *next;
    if (lstat(target.c_str(), &st) != 0) {
      st = {};
      return target;  // a link to a file still to be made
    }
  }
}

std::string WriteTarget(const std::string& path) {
  struct stat st {};
  return WriteTarget(path, st);
}

void WriteAll(int fd, std::span<const std::string_view> pieces, const std::string& path) {
  std::vector<iovec> left;
  left.reserve(pieces.size());
  for (std::string_view piece : pieces)
    if (!piece.empty()) left.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
  size_t first = 0;
  do {  // at least once, so that a write of nothing meets a failing disk as any other write
    const int count = static_cast<int>(std::min<size_t>(left.size() - first, IOV_MAX));
    const ssize_t n = calls->Write(fd, left.data() + first, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailWithErrno(errno, "write " + path);
    if (n == 0 && count > 0) FailWithErrno(ENOSPC, "write " + path);
    for (size_t done = static_cast<size_t>(n); done > 0;) {
      iovec& piece = left[first];
      const size_t part = std::min(done, piece.iov_len);
      piece.iov_base = static_cast<char*>(piece.iov_base) + part;
      piece.iov_len -= part;
      done -= part;
      if (piece.iov_len == 0) ++first;
    }
  } while (first < left.size());
}

flock WholeFileWriteLock() {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  return whole;
}

// A temporary file's lock tells a cleaner of another host (where its PID means nothing) that
// its writer is still at work. OFD, so that closing it drops nothing else of this process.
void MarkInUse(int fd) {
  struct flock whole = WholeFileWriteLock();
  fcntl(fd, F_OFD_SETLK, &whole);  // a file system without locks just goes unmarked
}

// ".NAME.PID.N.tmp": the PID, or 0 when name is no temporary file of a rewrite.
pid_t TemporaryOwner(std::string_view name) {
  constexpr std::string_view kTail = ".tmp";
  if (name.size() < 2 + kTail.size() || name.front() != '.' || !name.ends_with(kTail)) return 0;
  name.remove_suffix(kTail.size());
  auto number = [&name]() -> long long {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size() || name.size() - dot > 12) return -1;
    long long value = 0;
    for (char c : name.substr(dot + 1)) {
      if (c < '0' || c > '9') return -1;
      value = value * 10 + (c - '0');
    }
    name = name.substr(0, dot);
    return value;
  };
  if (number() < 0) return 0;
  const long long pid = number();
  if (pid <= 0 || pid > INT_MAX || name.size() < 2) return 0;  // name is now ".NAME"
  return static_cast<pid_t>(pid);
}

// The lock wait. The door's signals are blocked outside its waits, so a plain F_SETLKW would hear
// no hang-up until the lock came. Here they, and the timer's SIGALRM, are let through for the
// wait alone; their handler turns the waited descriptor into an O_PATH one (dup2), on which the
// lock call fails at once, so a signal that comes just before the call is not missed either.
volatile sig_atomic_t waitedFd = -1;
volatile sig_atomic_t spareFd = -1;
volatile sig_atomic_t caughtSignals = 0;  // a bit per door signal
volatile sig_atomic_t waitExpired = 0;

constexpr int kDoorSignals[] = {SIGHUP, SIGTERM, SIGINT};
constexpr int kWaitSignals[] = {SIGHUP, SIGTERM, SIGINT, SIGALRM};

int SignalBit(int signo) { return signo == SIGHUP ? 1 : signo == SIGTERM ? 2 : 4; }

void OnLockWaitSignal(int signo) {
  if (signo == SIGALRM) waitExpired = 1;
  else caughtSignals = caughtSignals | SignalBit(signo);
  const int fd = waitedFd;
  if (fd >= 0) {
    waitedFd = -1;
    dup2(spareFd, fd);
  }
}

// Blocks in the kernel for the lock on fd. Closes fd unless the lock was taken.
LockOutcome WaitForLock(int fd, int64_t waitMs, const std::string& lockPath) {
  sigset_t sleepMask = SignalsSleepMask();
  sigdelset(&sleepMask, SIGALRM);
  sigset_t quiet, saved, held;
  sigemptyset(&quiet);
  for (int signo : kWaitSignals) sigaddset(&quiet, signo);
  pthread_sigmask(SIG_BLOCK, &quiet, &saved);
  pthread_sigmask(SIG_BLOCK, nullptr, &held);

  const int spare = open("/", O_PATH | O_CLOEXEC);
  timer_t timer{};
  sigevent expiry{};
  expiry.sigev_notify = SIGEV_THREAD_ID;
  expiry.sigev_signo = SIGALRM;
  expiry._sigev_un._tid = gettid();  // this thread, the one that lets SIGALRM through
  if (spare < 0 || timer_create(CLOCK_MONOTONIC, &expiry, &timer) != 0) {
    const int err = errno;
    if (spare >= 0) close(spare);
    close(fd);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    FailWithErrno(err, "lock " + lockPath);
  }
  struct sigaction action {};
  action.sa_handler = OnLockWaitSignal;
  action.sa_mask = quiet;
  action.sa_flags = 0;  // no SA_RESTART: the signal must end the lock call
  struct sigaction previous[std::size(kWaitSignals)];
  for (size_t i = 0; i < std::size(kWaitSignals); ++i) sigaction(kWaitSignals[i], &action, &previous[i]);
  caughtSignals = 0;
  waitExpired = 0;
  spareFd = spare;
  waitedFd = fd;
  itimerspec span{};
  span.it_value = timespec{static_cast<time_t>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000000};
  timer_settime(timer, 0, &span, nullptr);

  pthread_sigmask(SIG_SETMASK, &sleepMask, nullptr);
  struct flock whole = WholeFileWriteLock();
  int err = 0;
  while (fcntl(fd, F_OFD_SETLKW, &whole) != 0) {
    err = errno;
    if (err != EINTR || caughtSignals != 0 || waitExpired != 0) break;
    err = 0;
  }
  pthread_sigmask(SIG_SETMASK, &held, nullptr);

  waitedFd = -1;
  timer_delete(timer);
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  const timespec now{0, 0};
  while (sigtimedwait(&alarm, nullptr, &now) > 0) {
  }  // a timer signal already on its way reaches no other handler
  for (size_t i = 0; i < std::size(kWaitSignals); ++i) sigaction(kWaitSignals[i], &previous[i], nullptr);
  close(spare);

  const int caught = caughtSignals;
  LockOutcome outcome = caught != 0        ? LockOutcome::Interrupted
                        : waitExpired != 0 ? LockOutcome::TimedOut
                                           : LockOutcome::Acquired;
  // After a signal fd may be the O_PATH stand-in (and a lock taken in the same instant is gone).
  if (outcome != LockOutcome::Acquired || err != 0) close(fd);
  // Handed back as pending, where SignalsCollect takes the door's signals from.
  for (int signo : kDoorSignals)
    if ((caught & SignalBit(signo)) != 0) raise(signo);
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  if (outcome == LockOutcome::Acquired && err != 0) FailWithErrno(err, "lock " + lockPath);
  return outcome;
}

// Folders whose syncs are put off while a FolderSyncsGathered lives: each once, by its identity,
// since one folder is reached by several spellings ("." and the drop file's absolute folder).
// Each was swept at the first rewrite there while the syncs were gathered.
struct GatheredFolder {
  dev_t device;
  ino_t inode;
  int fd;
};
int gathering = 0;
std::vector<GatheredFolder> gathered;

int RemoveStaleIn(int dirFd);

// The folder of a rewrite, opened once for its sweep and its sync.
struct RewriteFolder {
  int fd = -1;            // -1: it cannot be opened, and there is nothing to sweep or sync
  bool gathered = false;  // the gathered folders own fd, synced together later
};

// What a rewrite killed here before left behind goes before this one adds its own: while syncs
// are gathered (a run), once for each folder, whose descriptor then waits for the gathered sync.
RewriteFolder OpenRewriteFolder(const std::string& dir) {
  RewriteFolder folder;
  folder.fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.fd < 0) return folder;
  struct stat st {};
  if (gathering > 0 && fstat(folder.fd, &st) == 0) {
    folder.gathered = true;
    const auto known = std::find_if(gathered.begin(), gathered.end(), [&st](const GatheredFolder& seen) {
      return seen.device == st.st_dev && seen.inode == st.st_ino;
    });
    if (known != gathered.end()) {
      close(folder.fd);
      folder.fd = known->fd;
      return folder;
    }
    gathered.push_back(GatheredFolder{st.st_dev, st.st_ino, folder.fd});
  }
  RemoveStaleIn(folder.fd);
  return folder;
}

void CloseRewriteFolder(const RewriteFolder& folder) {
  if (folder.fd >= 0 && !folder.gathered) close(folder.fd);
}

// A failed folder sync may have lost the rename: it fails as the write it belongs to.
void SyncRewriteFolder(const RewriteFolder& folder, const std::string& path) {
  if (folder.fd < 0 || folder.gathered) return;
  const int synced = calls->Sync(folder.fd);
  const int err = errno;
  close(folder.fd);
  if (synced != 0) FailWithErrno(err, "sync the folder of " + path);
}

// A number nobody can foresee: a member who planted the names a counter would take next could
// otherwise make every try meet one of them. Drawn sixteen at a time: a run asks the kernel once.
uint32_t UnforeseeableNumber() {
  static uint32_t drawn[16];
  static size_t left = 0;
  static unsigned counter = 0;
  if (left == 0 && getrandom(drawn, sizeof drawn, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof drawn))
    left = std::size(drawn);
  return left > 0 ? drawn[--left] : ++counter;
}

// A stamp later than floor: now, unless a clock behind another node's would go back.
timespec StampAfter(const std::optional<FileIdentity>& floor, const struct stat& old, bool hadOld) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t seconds = now.tv_sec, nanoseconds = now.tv_nsec;
  auto after = [&](int64_t s, int64_t ns) {
    // A microsecond on: file systems that keep times to a tenth of one still tell them apart.
    ns += 1000;
    if (ns >= 1000000000) {
      ++s;
      ns -= 1000000000;
    }
    if (s > seconds || (s == seconds && ns > nanoseconds)) {
      seconds = s;
      nanoseconds = ns;
    }
  };
  if (floor) after(floor->seconds, floor->nanoseconds);
  if (hadOld) after(old.st_mtim.tv_sec, old.st_mtim.tv_nsec);
  return timespec{static_cast<time_t>(seconds), static_cast<long>(nanoseconds)};
}

FileIdentity IdentityOf(const struct stat& st) {
  return FileIdentity{static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                      static_cast<int64_t>(st.st_mtim.tv_sec), static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

void WriteWholeFile(const std::string& path, std::span<const std::string_view> pieces, FileLock* lock) {
  struct stat old {};
  const std::string target = WriteTarget(path, old);
  const std::string dir = FolderOf(target);
  const std::string base = target.substr(dir.size());
  const bool hadOld = S_ISREG(old.st_mode);
  const RewriteFolder folder = OpenRewriteFolder(dir.empty() ? "." : dir);

  std::string temporary;
  int fd = -1;
  try {
    for (int attempt = 0; fd < 0; ++attempt) {
      temporary =
          dir + "." + base + "." + std::to_string(getpid()) + "." + std::to_string(UnforeseeableNumber()) + ".tmp";
      // 0666 through the umask is what a new file gets; an old file's bits are put back below.
      // O_EXCL: a name planted in the folder (a link above all) is never written through.
      fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0 && (errno != EEXIST || attempt > 100)) FailWithErrno(errno, "create " + path);
    }
  } catch (...) {
    CloseRewriteFolder(folder);
    throw;
  }
  try {
    MarkInUse(fd);
    if (hadOld) {
      if (fchmod(fd, old.st_mode & 07777) != 0) FailWithErrno(errno, "chmod " + path);
      // Keeping the owner matters to a board that shares its folders by group; a door that may
      // not give the file away still writes it.
      if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        const int groupOnly = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        static_cast<void>(groupOnly);
      }
    }
    WriteAll(fd, pieces, path);
    FileIdentity written;
    if (lock != nullptr) {
      // Under the lock the new file gets a stamp later than every version before it, so that a
      // reader that meets an older one knows it for what a later rewrite replaced.
      const timespec times[2] = {{0, UTIME_OMIT}, StampAfter(lock->Known(path), old, hadOld)};
      if (futimens(fd, times) != 0) FailWithErrno(errno, "stamp " + path);
    }
    if (calls->Sync(fd) != 0) FailWithErrno(errno, "sync " + path);
    if (lock != nullptr) {
      struct stat st {};
      if (fstat(fd, &st) != 0) FailWithErrno(errno, "stat " + path);
      written = IdentityOf(st);  // as the file system keeps it, which may round the stamp
    }
    const int closed = close(fd);
    fd = -1;
    if (closed != 0) FailWithErrno(errno, "close " + path);
    if (calls->Rename(temporary.c_str(), target.c_str()) != 0) FailWithErrno(errno, "rename " + path);
    if (lock != nullptr) lock->Wrote(path, written);
  } catch (...) {
    if (fd >= 0) close(fd);
    unlink(temporary.c_str());
    CloseRewriteFolder(folder);
    throw;
  }
  // The rename is only durable once the folder is on disk too.
  SyncRewriteFolder(folder, path);
}

// The folder is read straight from the kernel into one buffer: a directory stream would only
// add a descriptor's stat and a second buffer to the same two reads.
int RemoveStaleIn(int dirFd) {
  alignas(dirent64) char listing[16384];
  int removed = 0;
  for (ssize_t got; (got = getdents64(dirFd, listing, sizeof listing)) > 0;) {
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(listing + at);
      at += entry->d_reclen;
      const pid_t pid = TemporaryOwner(entry->d_name);
      if (pid == 0 || pid == getpid()) continue;
      if (kill(pid, 0) == 0 || errno == EPERM) continue;  // its writer may still be at work
      const int fd = openat(dirFd, entry->d_name, kReadFlags | O_NOFOLLOW);
      if (fd < 0) continue;
      struct stat st {};
      struct flock probe = WholeFileWriteLock();
      const bool idle =
          fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type == F_UNLCK;
      close(fd);
      if (idle && unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
    }
  }
  return removed;
}

int FileRemoveStale(const std::string& folder) {
  const int dirFd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  const int removed = RemoveStaleIn(dirFd);
  close(dirFd);
  return removed;
}

std::vector<FileLock*> heldLocks;

// Who holds a lock, as its record says: the host (its boot's identity, which tells two machines
// apart where their names may not), the process and the process's start, which tells a process
// from a later one of the same number.
struct Holder {
  std::string host;
  unsigned long long start = 0;
};

// A kernel file read whole (its size says nothing), up to a bound; "" when it cannot be read.
// Plain calls: the door's run loads no stream library for these.
std::string ReadKernelFile(const std::string& path, size_t most = size_t{1} << 20) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string text;
  char block[4096];
  for (ssize_t n; text.size() < most && (n = read(fd, block, sizeof block)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(block, static_cast<size_t>(n));
  }
  close(fd);
  return text;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(' ', at);
    if (start == std::string_view::npos) break;
    const size_t end = std::min(line.find(' ', start), line.size());
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

template <typename Number>
bool NumberOf(std::string_view word, Number& number) {
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
  return error == std::errc() && end == word.data() + word.size();
}

unsigned long long StartTimeOf(pid_t pid) {
  const std::string text = ReadKernelFile("/proc/" + std::to_string(pid) + "/stat", 4096);
  const size_t close = text.rfind(')');  // the name in parentheses may hold anything
  if (close == std::string::npos || close + 2 > text.size()) return 0;
  const std::vector<std::string_view> fields = Words(std::string_view(text).substr(close + 2));
  unsigned long long start = 0;
  // The fields after the name start with the third; the process's start is the 22nd.
  return fields.size() > 19 && NumberOf(fields[19], start) ? start : 0;
}

const Holder& ThisHolder() {
  static const Holder self = [] {
    Holder holder;
    holder.host = ReadKernelFile("/proc/sys/kernel/random/boot_id", 64);
    while (!holder.host.empty() && (holder.host.back() == '\n' || holder.host.back() == ' ')) holder.host.pop_back();
    if (holder.host.empty() || holder.host.find(' ') != std::string::npos) {
      char name[256] = {};
      gethostname(name, sizeof name - 1);
      holder.host = name[0] != '\0' ? name : "unknown";
    }
    holder.start = StartTimeOf(getpid());
    return holder;
  }();
  return self;
}

}  // namespace

void FilesInstall(FileCalls* installed) { calls = installed != nullptr ? installed : &systemCalls; }

void FileCalls::Pause(int64_t ms) {
  timespec span{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  while (nanosleep(&span, &span) != 0 && errno == EINTR) {
  }
}

int64_t FileCalls::FileSystemMagic(const char* folder) {
  struct statfs fs {};
  if (statfs(folder, &fs) != 0) return -1;
  return static_cast<int64_t>(static_cast<uint32_t>(fs.f_type));
}

namespace {

struct FileSystemKind {
  int64_t magic;
  const char* name;
  bool local;  // no other host's client can hold a cache of it
};
constexpr FileSystemKind kFileSystems[] = {
    {EXT4_SUPER_MAGIC, "ext4", true},  // ext2 and ext3 share it
    {XFS_SUPER_MAGIC, "xfs", true},    {BTRFS_SUPER_MAGIC, "btrfs", true},
    {TMPFS_MAGIC, "tmpfs", true},      {RAMFS_MAGIC, "ramfs", true},
    {0x2fc12fc1, "zfs", true},         {F2FS_SUPER_MAGIC, "f2fs", true},
    {0x3153464a, "jfs", true},         {REISERFS_SUPER_MAGIC, "reiserfs", true},
    {0xca451a4e, "bcachefs", true},    {OVERLAYFS_SUPER_MAGIC, "overlay", true},
    {MSDOS_SUPER_MAGIC, "vfat", true}, {EXFAT_SUPER_MAGIC, "exfat", true},
    {0x7366746e, "ntfs3", true},       {ECRYPTFS_SUPER_MAGIC, "ecryptfs", true},
    {FUSE_SUPER_MAGIC, "fuse", false}, {NFS_SUPER_MAGIC, "nfs", false},
    {CIFS_SUPER_MAGIC, "cifs", false}, {SMB2_SUPER_MAGIC, "smb2", false},
    {CEPH_SUPER_MAGIC, "ceph", false}, {V9FS_MAGIC, "9p", false},
    {AFS_FS_MAGIC, "afs", false},      {0x01161970, "gfs2", false},
    {0x7461636f, "ocfs2", false},      {0x0bd00bd0, "lustre", false},
};

const FileSystemKind* KindOf(const std::string& folder) {
  const int64_t magic = calls->FileSystemMagic(folder.empty() ? "." : folder.c_str());
  for (const FileSystemKind& kind : kFileSystems)
    if (kind.magic == magic) return &kind;
  return nullptr;
}

// The type the mount table gives the folder's mount ("fuse.glusterfs", "nfs4"), or "".
std::string MountedType(const std::string& folder) {
  struct stat st {};
  if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0) return "";
  const std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  const std::string table = ReadKernelFile("/proc/self/mountinfo");
  std::string_view rest = table;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const std::vector<std::string_view> fields = Words(line);
    const size_t dash = line.find(" - ");
    if (fields.size() < 3 || fields[2] != device || dash == std::string_view::npos) continue;
    const std::vector<std::string_view> after = Words(line.substr(dash + 3));
    if (!after.empty()) return std::string(after[0]);
  }
  return "";
}

}  // namespace

bool FileFolderIsLocal(const std::string& folder) {
  const FileSystemKind* kind = KindOf(folder);
  return kind != nullptr && kind->local;
}

std::string FileSystemName(const std::string& folder) {
  const FileSystemKind* kind = KindOf(folder);
  const std::string mounted = MountedType(folder);
  if (kind == nullptr) return mounted.empty() ? "an unknown file system" : mounted;
  // The mount table's finer name (the FUSE file system's own) when it is of the same kind.
  return mounted.starts_with(kind->name) ? mounted : kind->name;
}

std::string FileResolve(const std::string& path) {
  struct stat st {};
  if (path.empty() || lstat(path.c_str(), &st) == 0) return path;  // found as written
  return ResolveComponents(path);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  std::string target = path;
  if (lstat(target.c_str(), &st) != 0) {
    target = ResolveComponents(path);
    if (lstat(target.c_str(), &st) != 0) return false;
  }
  for (int hops = 0; S_ISLNK(st.st_mode); ++hops) {
    // A link the door may not follow is there as far as anyone is told: reading it is then
    // refused, and whether its target exists is never seen.
    if (hops == kMostLinkHops || !LinkOwnerTrusted(target, st.st_uid)) return true;
    char text[PATH_MAX];
    const ssize_t n = readlink(target.c_str(), text, sizeof text - 1);
    if (n <= 0) return false;
    const std::string pointed(text, static_cast<size_t>(n));
    target = pointed.front() == '/' ? pointed : FolderOf(target) + pointed;
    if (lstat(target.c_str(), &st) != 0) return false;
  }
  return !S_ISDIR(st.st_mode);
}

std::string FileReadBytes(const std::string& path, size_t maxBytes) {
  uint64_t size = 0;
  const int fd = OpenForReading(path, size, false);
  return ReadWholeAndClose(fd, size, maxBytes, path);
}

std::optional<std::string> FileReadBytesIfPresent(const std::string& path, size_t maxBytes) {
  uint64_t size = 0;
  const int fd = OpenForReading(path, size, true);
  if (fd < 0) return std::nullopt;
  return ReadWholeAndClose(fd, size, maxBytes, path);
}

std::vector<std::string> SplitTextLines(std::string_view bytes, size_t maxLines) {
  const size_t eof = bytes.find('\x1a');
  if (eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size() && lines.size() < maxLines) {
    size_t end = bytes.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(start));
      break;
    }
    lines.emplace_back(bytes.substr(start, end - start));
    start = end + ((bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') ? 2 : 1);
  }
  return lines;
}

std::vector<std::string> FileReadLines(const std::string& path, size_t maxLines, size_t maxBytes) {
  return SplitTextLines(FileReadBytes(path, maxBytes), maxLines);
}

FileReader::FileReader(const std::string& path) : path_(path) { fd_ = OpenForReading(path, size_, false); }

FileReader::~FileReader() {
  if (fd_ >= 0) close(fd_);
}

std::string FileReader::ReadAt(uint64_t offset, size_t count) const {
  if (offset >= size_) return "";
  count = static_cast<size_t>(std::min<uint64_t>(count, size_ - offset));
  std::string bytes(count, '\0');
  bytes.resize(ReadInto(fd_, bytes.data(), count, offset, path_, false));
  return bytes;
}

std::string FileReader::ReadAll(size_t maxBytes) const { return ReadWhole(fd_, size_, maxBytes, path_); }

void FileWriteWhole(const std::string& path, std::string_view bytes) {
  FileWriteWhole(path, std::span<const std::string_view>(&bytes, 1));
}

void FileWriteWhole(const std::string& path, std::span<const std::string_view> pieces) {
  WriteWholeFile(path, pieces, nullptr);
}

void FileWriteWhole(const std::string& path, std::span<const std::string_view> pieces, FileLock& lock) {
  WriteWholeFile(path, pieces, &lock);
}

FolderSyncsGathered::FolderSyncsGathered() { ++gathering; }

FolderSyncsGathered::~FolderSyncsGathered() {
  if (--gathering != 0) return;
  try {
    FileSyncGatheredFolders();
  } catch (const DoorFailure&) {
    // The run is over: nothing is left that depends on these renames.
  }
}

void FileSyncGatheredFolders() {
  int failed = 0;
  for (const GatheredFolder& folder : gathered) {
    if (calls->Sync(folder.fd) != 0 && failed == 0) failed = errno;
    close(folder.fd);
  }
  gathered.clear();
  if (failed != 0) FailWithErrno(failed, "sync a folder");
}

void FileAppend(const std::string& path, std::string_view bytes) {
  const std::string target = WriteTarget(path);
  const int fd =
      open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) FailWithErrno(errno, "open " + path);
  try {
    struct stat st {};
    if (fstat(fd, &st) != 0) FailWithErrno(errno, "stat " + path);
    if (!S_ISREG(st.st_mode)) Fail(DoorError::PathFileAccess, "open " + path + ": not a regular file");
    WriteAll(fd, std::span<const std::string_view>(&bytes, 1), path);
  } catch (...) {
    close(fd);
    throw;
  }
  if (close(fd) != 0) FailWithErrno(errno, "close " + path);
}

int FileRemoveStaleTemporaries(const std::string& folder) { return FileRemoveStale(folder); }

LockOutcome FileLock::Acquire(const std::string& lockPath, int64_t waitMs) {
  Release();
  const std::string target = WriteTarget(lockPath);
  const int fd = open(target.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) FailWithErrno(errno, "open " + lockPath);
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    Fail(DoorError::PathFileAccess, "open " + lockPath + ": not a regular file");
  }
  // An open-file-description lock: a process-owned one would be dropped by the close of any
  // other descriptor of the lock file (the record's own read on a shared folder among them).
  struct flock whole = WholeFileWriteLock();
  if (fcntl(fd, F_OFD_SETLK, &whole) == 0) {
    Taken(fd, lockPath);
    return LockOutcome::Acquired;
  }
  if (errno != EACCES && errno != EAGAIN) {
    const int err = errno;
    close(fd);
    FailWithErrno(err, "lock " + lockPath);
  }
  if (waitMs <= 0) {
    close(fd);
    return LockOutcome::TimedOut;
  }
  const LockOutcome outcome = WaitForLock(fd, waitMs, lockPath);
  if (outcome == LockOutcome::Acquired) Taken(fd, lockPath);
  return outcome;
}

// Closing the descriptor releases the lock; the record says so first.
void FileLock::Release() {
  if (fd_ < 0) return;
  // On a local disk only a rewrite is worth recording (for the nodes that reach the folder over
  // the network); a node that only read leaves the lock file as it was.
  if (!local_ || wrote_) WriteRecord(false);
  close(fd_);
  fd_ = -1;
  heldLocks.erase(std::remove(heldLocks.begin(), heldLocks.end(), this), heldLocks.end());
}

void FileLock::Taken(int fd, const std::string& lockPath) {
  fd_ = fd;
  path_ = lockPath;
  files_.clear();
  recordBytes_ = 0;
  notShared_.clear();
  wrote_ = false;
  local_ = FileFolderIsLocal(FolderOf(lockPath));
  heldLocks.push_back(this);
  ReadRecord();
  if (!local_) WriteRecord(true);
}

FileLock::Entry* FileLock::Find(std::string_view name) {
  for (Entry& entry : files_)
    if (entry.name == name) return &entry;
  return nullptr;
}

std::optional<FileIdentity> FileLock::Known(std::string_view name) const {
  for (const Entry& entry : files_)
    if (entry.name == name) return entry.known;
  return std::nullopt;
}

void FileLock::Saw(std::string_view name, const FileIdentity& identity) {
  Entry* entry = Find(name);
  if (entry == nullptr) files_.push_back(Entry{std::string(name), identity});
  else if (entry->known.StampedBefore(identity)) entry->known = identity;
}

void FileLock::Wrote(std::string_view name, const FileIdentity& identity) {
  wrote_ = true;
  Entry* entry = Find(name);
  if (entry == nullptr) files_.push_back(Entry{std::string(name), identity});
  else entry->known = identity;
}

// The record as the file system has it now: on a shared folder neither this client's cached
// pages nor (through O_DIRECT, where the file system takes it) its own caches answer.
void FileLock::ReadRecord() {
  alignas(4096) static char text[4096];
  ssize_t n = -1;
  if (!local_) {
    posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED);
    const int direct = open(("/proc/self/fd/" + std::to_string(fd_)).c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC);
    if (direct >= 0) {
      n = pread(direct, text, sizeof text, 0);
      close(direct);
    }
  }
  if (n < 0) n = pread(fd_, text, sizeof text, 0);
  if (n <= 0) return;
  recordBytes_ = static_cast<size_t>(n);
  std::string_view rest(text, static_cast<size_t>(n));
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::vector<std::string_view> fields = Words(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (fields.size() == 4 && fields[0] == "held") {
      // A holder of this host that still lives, while the kernel gave the lock to this process:
      // the locks of this folder do not reach from one of its users to the other.
      long long pid = 0;
      unsigned long long start = 0;
      if (NumberOf(fields[2], pid) && NumberOf(fields[3], start) && pid > 0 && pid != getpid() &&
          fields[1] == ThisHolder().host && StartTimeOf(static_cast<pid_t>(pid)) == start) {
        notShared_ = path_ + " was granted while process " + std::to_string(pid) +
                     " of this host still held it by its record: the file system of this folder (" +
                     FileSystemName(FolderOf(path_)) +
                     ") does not share locks between the nodes that use it, and counts will be lost";
      }
    } else if (fields.size() == 6 && fields[0] == "file") {
      Entry entry{std::string(fields[1]), {}};
      if (NumberOf(fields[2], entry.known.inode) && NumberOf(fields[3], entry.known.size) &&
          NumberOf(fields[4], entry.known.seconds) && NumberOf(fields[5], entry.known.nanoseconds))
        files_.push_back(entry);
    }
  }
}

// Written in place: the lock file is never replaced, or the lock on it would no longer be shared.
void FileLock::WriteRecord(bool held) {
  // Only a holder's line is ever checked; a released lock needs no name.
  std::string text = "free\n";
  if (held) {
    const Holder& self = ThisHolder();
    text = "held " + self.host + " " + std::to_string(getpid()) + " " + std::to_string(self.start) + "\n";
  }
  for (const Entry& entry : files_) {
    // A name that would split its line is not kept (the door's own names never do).
    if (entry.name.empty() || entry.name.find_first_of(" \t\r\n") != std::string::npos) continue;
    text += "file " + entry.name + " " + std::to_string(entry.known.inode) + " " + std::to_string(entry.known.size) +
            " " + std::to_string(entry.known.seconds) + " " + std::to_string(entry.known.nanoseconds) + "\n";
  }
  if (pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return;
  if (text.size() < recordBytes_ && ftruncate(fd_, static_cast<off_t>(text.size())) != 0) return;
  recordBytes_ = text.size();
}

FileLock* FileLockHeldOn(std::string_view lockPath) {
  for (FileLock* lock : heldLocks)
    if (lock->Path() == lockPath) return lock;
  return nullptr;
}

std::string FileReadCurrent(const std::string& path, size_t maxBytes, FileLock& lock) {
  const std::string folder = FolderOf(path);
  // The lock's own folder was looked at as the lock was taken: once a run, not once a read.
  if (folder == FolderOf(lock.Path()) ? lock.FolderIsLocal() : FileFolderIsLocal(folder)) {
    uint64_t size = 0;
    struct stat st {};
    const int fd = OpenForReading(path, size, false, &st);
    std::string bytes = ReadWholeAndClose(fd, size, maxBytes, path);
    lock.Saw(path, IdentityOf(st));
    return bytes;
  }
  // Together about a second and a half: a client's name and attribute caches keep an entry for
  // one second unless told otherwise.
  constexpr int64_t kPausesMs[] = {10, 30, 100, 300, 1000};
  const std::optional<FileIdentity> known = lock.Known(path);
  std::string why;
  for (size_t attempt = 0;; ++attempt) {
    const bool last = attempt == std::size(kPausesMs);
    readFailedErrno = 0;
    try {
      uint64_t size = 0;
      struct stat st {};
      const int fd = OpenForReading(path, size, false, &st);
      posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      std::string bytes = ReadWholeAndClose(fd, size, maxBytes, path);
      const FileIdentity seen = IdentityOf(st);
      if (!known || seen == *known || known->StampedBefore(seen)) {
        lock.Saw(path, seen);
        return bytes;
      }
      why = "it still reads as an older version than the one last written under the lock";
    } catch (const DoorFailure&) {
      const int err = readFailedErrno;
      // A missing file is missing once every try has looked for it; any other failure is itself.
      if ((err != ESTALE && err != ENOENT) || (last && err == ENOENT)) throw;
      if (err == ESTALE) why = "its handle stayed stale";
    }
    if (last) break;
    calls->Pause(kPausesMs[attempt]);
  }
  Fail(DoorError::NotCurrent, "read " + path + ": " + why + " (" + FileSystemName(folder) + ")");
}
