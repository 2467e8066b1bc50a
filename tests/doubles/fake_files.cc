/*
 * Sits between the door and the system's file calls so that a test can make them fail on cue. One
 * shared object passes calls through, except where a scripted write, sync, open or stat error is
 * due. The FileFake functions fill in its fields and install it, and their settings add up until
 * FileFakeReset clears them.
 */
#include "doubles/fake_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

namespace {

// Trailing slashes go first, so "/tmp/a/" gives "a".
std::string BaseName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Sync gets only a descriptor, so the name for the log is read back from its /proc link. readlink
// adds no terminator, hence the explicit length.
std::string NameOfFd(int fd) {
  char name[PATH_MAX];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
  return n > 0 ? BaseName(std::string(name, static_cast<size_t>(n))) : "?";
}

class FakeFileCalls final : public FileCalls {
 public:
  // With writesBefore at 2, two writes pass and the third fails; clearing failErrno then lets
  // later writes through.
  ssize_t Write(int fd, const iovec* pieces, int count) override {
    if (failErrno != 0) {
      if (writesBefore == 0) {
        errno = failErrno;
        failErrno = 0;
        return -1;
      }
      --writesBefore;
    }
    return writev(fd, pieces, count);
  }
  int Sync(int fd) override {
    // Logged before the fault check, so a sync that fails is in the log too.
    if (recording) log.push_back("sync " + NameOfFd(fd));
    if (syncErrno != 0) {
      if (syncsBefore == 0) {
        errno = syncErrno;
        syncErrno = 0;
        return -1;
      }
      --syncsBefore;
    }
    return fsync(fd);
  }
  int Rename(const char* from, const char* to) override {
    if (recording) log.push_back("rename " + BaseName(from) + " " + BaseName(to));
    return rename(from, to);
  }
  int OpenToRead(const char* path, int flags) override {
    // Each open of the named file uses up one fault, in order; once they run out, opens are real
    // again.
    if (faultsOf.empty() || BaseName(path) != faultsOf || faults.empty()) return open(path, flags);
    const FileFault fault = faults.front();
    faults.erase(faults.begin());
    if (fault.openErrno != 0) {
      errno = fault.openErrno;
      return -1;
    }
    const int fd = open(fault.instead.empty() ? path : fault.instead.c_str(), flags);
    // The open itself succeeds; the error waits for the first Stat on this descriptor.
    if (fault.statErrno != 0) {
      staleFd = fd;
      staleErrno = fault.statErrno;
    }
    return fd;
  }
  int Stat(int fd, struct stat* st) override {
    if (fd == staleFd) {
      staleFd = -1;
      errno = staleErrno;
      return -1;
    }
    return fstat(fd, st);
  }
  // Only notes the length, so tests don't sleep.
  void Pause(int64_t ms) override { pauses.push_back(ms); }
  int64_t FileSystemMagic(const char* folder) override {
    return shared ? int64_t{0x65735546} : FileCalls::FileSystemMagic(folder);  // FUSE's
  }

  int failErrno = 0;
  int writesBefore = 0;
  int syncErrno = 0;
  int syncsBefore = 0;
  bool recording = false;
  std::vector<std::string> log;
  std::string faultsOf;
  std::vector<FileFault> faults;
  int staleFd = -1;
  int staleErrno = 0;
  std::vector<int64_t> pauses;
  bool shared = false;
};

FakeFileCalls fake;

}  // namespace

void FileFakeWriteFailure(int err, int writesBefore) {
  fake.failErrno = err;
  fake.writesBefore = writesBefore;
  FilesInstall(&fake);
}

void FileFakeSyncFailure(int err, int syncsBefore) {
  fake.syncErrno = err;
  fake.syncsBefore = syncsBefore;
  FilesInstall(&fake);
}

void FileFakeRecordCalls() {
  fake.recording = true;
  fake.log.clear();
  FilesInstall(&fake);
}

// Empties the log but leaves recording on.
std::vector<std::string> FileFakeTakeCalls() { return std::exchange(fake.log, {}); }

void FileFakeReadFaults(const std::string& name, std::vector<FileFault> faults) {
  fake.faultsOf = name;
  fake.faults = std::move(faults);
  FilesInstall(&fake);
}

std::vector<int64_t> FileFakeTakePauses() { return std::exchange(fake.pauses, {}); }

void FileFakeSharedFolder() {
  fake.shared = true;
  FilesInstall(&fake);
}

void FileFakeReset() {
  fake = FakeFileCalls{};
  FilesInstall(nullptr);
}
