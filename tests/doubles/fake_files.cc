#include "doubles/fake_files.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

namespace {

std::string BaseName(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string NameOfFd(int fd) {
  char name[PATH_MAX];
  const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), name, sizeof name);
  return n > 0 ? BaseName(std::string(name, static_cast<size_t>(n))) : "?";
}

class FakeFileCalls final : public FileCalls {
 public:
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

  int failErrno = 0;
  int writesBefore = 0;
  int syncErrno = 0;
  int syncsBefore = 0;
  bool recording = false;
  std::vector<std::string> log;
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

std::vector<std::string> FileFakeTakeCalls() { return std::exchange(fake.log, {}); }

void FileFakeReset() {
  fake = FakeFileCalls{};
  FilesInstall(nullptr);
}
