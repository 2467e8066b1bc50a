#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/failure.h"

namespace {

int fakeWriteErrno = 0;  // the next data write fails with this (test double)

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
std::string MatchInDirectory(const std::string& dir, const std::string& name) {
  struct stat st{};
  const std::string exact = dir.empty() ? name : dir.back() == '/' ? dir + name : dir + "/" + name;
  if (lstat(exact.c_str(), &st) == 0) return name;
  DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
  if (listing == nullptr) return "";
  std::string best;
  while (dirent* entry = readdir(listing)) {
    if (SameIgnoringCase(name, entry->d_name) && (best.empty() || best > entry->d_name)) best = entry->d_name;
  }
  closedir(listing);
  return best;
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  if (fakeWriteErrno != 0) {
    const int err = fakeWriteErrno;
    fakeWriteErrno = 0;
    FailWithErrno(err, "write " + path);
  }
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) FailWithErrno(errno, "write " + path);
    if (n == 0) FailWithErrno(ENOSPC, "write " + path);
    done += static_cast<size_t>(n);
  }
}

// Where a rewrite lands: a symbolic link is followed, so the link a sysop made stays a link.
std::string WriteTarget(const std::string& resolved) {
  struct stat st{};
  if (lstat(resolved.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (realpath(resolved.c_str(), real) != nullptr) return real;
  }
  return resolved;
}

}  // namespace

std::string FileResolve(const std::string& path) {
  std::string result;
  size_t start = 0;
  bool found = true;  // once a component is missing, the rest is kept as given
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string component = path.substr(start, end - start);
    std::string onDisk = component;
    if (found && !component.empty() && component != "." && component != "..") {
      onDisk = MatchInDirectory(start == 0 ? "" : result.empty() ? "/" : result, component);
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

bool FileExists(const std::string& path) {
  struct stat st{};
  return stat(FileResolve(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string FileReadBytes(const std::string& path) {
  const std::string resolved = FileResolve(path);
  const int fd = open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) FailWithErrno(errno, "open " + path);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      FailWithErrno(err, "read " + path);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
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

std::vector<std::string> FileReadLines(const std::string& path, size_t maxLines) {
  return SplitTextLines(FileReadBytes(path), maxLines);
}

void FileWriteWhole(const std::string& path, std::string_view bytes) {
  const std::string target = WriteTarget(FileResolve(path));
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

  struct stat old{};
  const bool hadOld = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  static unsigned counter = 0;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = dir + "." + base + "." + std::to_string(getpid()) + "." + std::to_string(++counter) + ".tmp";
    // 0666 through the umask is what a new file gets; an old file's bits are put back below.
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt > 100)) FailWithErrno(errno, "create " + path);
  }
  try {
    if (hadOld) {
      if (fchmod(fd, old.st_mode & 07777) != 0) FailWithErrno(errno, "chmod " + path);
      // Keeping the owner matters to a board that shares its folders by group; a door that may
      // not give the file away still writes it.
      if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        const int groupOnly = fchown(fd, static_cast<uid_t>(-1), old.st_gid);
        static_cast<void>(groupOnly);
      }
    }
    WriteAll(fd, bytes, path);
    if (fsync(fd) != 0) FailWithErrno(errno, "sync " + path);
    const int closed = close(fd);
    fd = -1;
    if (closed != 0) FailWithErrno(errno, "close " + path);
    if (rename(temporary.c_str(), target.c_str()) != 0) FailWithErrno(errno, "rename " + path);
  } catch (...) {
    if (fd >= 0) close(fd);
    unlink(temporary.c_str());
    throw;
  }
  // The rename is only durable once the folder is on disk too.
  const int dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
}

void FileAppend(const std::string& path, std::string_view bytes) {
  const std::string resolved = FileResolve(path);
  const int fd = open(resolved.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) FailWithErrno(errno, "open " + path);
  try {
    WriteAll(fd, bytes, path);
  } catch (...) {
    close(fd);
    throw;
  }
  if (close(fd) != 0) FailWithErrno(errno, "close " + path);
}

void FileFakeWriteFailure(int err) { fakeWriteErrno = err; }

FileLock::FileLock(const std::string& lockPath) {
  const std::string resolved = FileResolve(lockPath);
  fd_ = open(resolved.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) FailWithErrno(errno, "open " + lockPath);
  struct flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  while (fcntl(fd_, F_SETLKW, &whole) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    close(fd_);
    fd_ = -1;
    FailWithErrno(err, "lock " + lockPath);
  }
}

// Closing the descriptor releases the lock.
FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}
