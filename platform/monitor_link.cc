/*
 * Finds and dials the Unix-domain sockets of doors, and carries monitor messages over one
 * connected descriptor without blocking on it. Names become ids in MonitorListSockets and ids
 * become names in MonitorSocketName, both by way of the label functions, so the two directions
 * must stay in step. A MonitorConnection owns the descriptor it is given: Send encodes into
 * outbox_, Flush moves written_ along it, and Receive hands raw bytes to the inbox. MonitorAwait
 * tells when Receive or Flush has something to do. The terminal functions share one SIGCONT flag
 * and one kept set of modes, so they serve a single terminal per process.
 */
#include "platform/monitor_link.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/signal_mask.h"

namespace {

constexpr int kReadsPerService = 16;  // a flooding peer cannot hold the other end in one read
// Sixteen reads of this size bound one Receive call to 64 KiB; what is left stays in the socket
// for the next wait.
constexpr size_t kReadBytes = 4096;

}  // namespace

namespace {
std::optional<int> Number(std::string_view digits) {
  // Five digits cap the value at 99999, so the sum below cannot overflow an int.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}
}  // namespace

std::string MonitorSocketName(int node, int instance) {
  return "node-" + MonitorSocketLabel({node, instance}) + ".sock";
}

std::string MonitorSocketLabel(const MonitorSocketId& id) {
  return std::to_string(id.node) + (id.instance == 1 ? "" : "-" + std::to_string(id.instance));
}

// Reads back what MonitorSocketLabel writes: "3" gives {3, 1} and "3-2" gives {3, 2}. "3-1" is
// refused because the first instance is written without a suffix, and "3-33" because it passes
// kMonitorDoorsPerNode.
std::optional<MonitorSocketId> MonitorSocketIdOfLabel(std::string_view label) {
  const size_t dash = label.find('-');
  std::optional<int> node = Number(label.substr(0, dash));
  if (!node) return std::nullopt;
  if (dash == std::string_view::npos) return MonitorSocketId{*node, 1};
  std::optional<int> instance = Number(label.substr(dash + 1));
  if (!instance || *instance < 2 || *instance > kMonitorDoorsPerNode) return std::nullopt;
  return MonitorSocketId{*node, *instance};
}

std::optional<MonitorSocketId> MonitorSocketIdOfName(std::string_view name) {
  constexpr std::string_view kPrefix = "node-", kSuffix = ".sock";
  // The length test leaves at least one character for the label, so the subtraction below cannot
  // wrap.
  if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
    return std::nullopt;
  return MonitorSocketIdOfLabel(name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size()));
}

bool MonitorSocketAddress(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, since the terminating NUL needs the last byte.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::vector<MonitorDoorSocket> MonitorListSockets(const std::string& folder) {
  std::vector<MonitorDoorSocket> found;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return found;
  while (dirent* entry = readdir(dir)) {
    std::optional<MonitorSocketId> id = MonitorSocketIdOfName(entry->d_name);
    if (!id) continue;
    // Only a socket itself: a link of that name could lead the sysop's monitor to anyone's.
    struct stat there {};
    if (fstatat(dirfd(dir), entry->d_name, &there, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(there.st_mode)) continue;
    found.push_back({*id, folder + "/" + entry->d_name});
  }
  closedir(dir);
  // readdir gives no set order. Comparing numbers yields 3, 3-2, 10, where comparing paths as text
  // would put node 10 first.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.id.node != b.id.node ? a.id.node < b.id.node : a.id.instance < b.id.instance;
  });
  return found;
}

int MonitorDial(const std::string& path, MonitorDialResult& result) {
  sockaddr_un address;
  // Set before the first return, so that every exit without a more exact reason reports Failed.
  result = MonitorDialResult::Failed;
  if (!MonitorSocketAddress(path, address)) return -1;
  struct stat there {};
  // A failing lstat is passed over here: connect meets the same path and its errno gives the
  // reason.
  if (lstat(path.c_str(), &there) == 0 && !S_ISSOCK(there.st_mode)) {
    result = MonitorDialResult::NotSocket;
    return -1;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    result = MonitorDialResult::Connected;
    return fd;
  }
  // Saved first, because close may overwrite errno.
  const int err = errno;
  close(fd);
  if (err == ENOENT || err == ENOTDIR) result = MonitorDialResult::NoDoor;
  // The socket file exists but nothing listens on it, as when its door ended without removing it.
  if (err == ECONNREFUSED) result = MonitorDialResult::Stale;
  if (err == EACCES || err == EPERM) result = MonitorDialResult::Refused;
  return -1;
}

MonitorConnection::MonitorConnection(int fd) : fd_(fd) {}
MonitorConnection::~MonitorConnection() { Close(); }

// A second call changes nothing, since fd_ is already -1. The inbox is left alone, so fault() can
// still be read after closing.
void MonitorConnection::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  outbox_.clear();
  boundaries_.clear();
  written_ = 0;
}

// On a closed connection the message is discarded and the answer is true: false means only that
// the peer is too far behind, so the caller checks open() to learn of a loss.
bool MonitorConnection::Send(const MonitorMessage& message, size_t limit) {
  if (fd_ < 0) return true;
  const size_t before = outbox_.size();
  MonitorEncode(message, outbox_);
  // Only unsent bytes count. With 65000 of them waiting, a 600-byte message makes 65600, over the
  // default limit of 65536, and the resize takes it out again whole.
  if (outbox_.size() - written_ > limit) {
    outbox_.resize(before);
    return false;
  }
  boundaries_.push_back(outbox_.size());
  Flush();
  return true;
}

bool MonitorConnection::Flush() {
  while (fd_ >= 0 && written_ < outbox_.size()) {
    // MSG_NOSIGNAL turns a vanished peer into an EPIPE error, handled below by closing, where a
    // SIGPIPE would by default end the process.
    const ssize_t sent = send(fd_, outbox_.data() + written_, outbox_.size() - written_, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      written_ += static_cast<size_t>(sent);
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      Close();
      return false;
    }
  }
  if (written_ == outbox_.size()) {
    outbox_.clear();
    boundaries_.clear();
    written_ = 0;
  } else if (written_ >= kMonitorQueueBytes / 2) {
    // Keep the queue from growing at its front: what is written goes, the offsets follow.
    outbox_.erase(0, written_);
    // With 40000 bytes written, a boundary at 30000 is dropped and one at 45000 becomes 5000.
    std::erase_if(boundaries_, [this](size_t end) { return end <= written_; });
    for (size_t& end : boundaries_) end -= written_;
    written_ = 0;
  }
  return fd_ >= 0;
}

void MonitorConnection::DropUnsent() {
  size_t keep = written_;
  for (size_t end : boundaries_)
    if (end >= written_) {
      keep = end;
      break;
    }
  // A message not begun yet ends at keep == written_ only when written_ sits on a boundary.
  if (written_ == 0) keep = 0;
  outbox_.resize(keep);
  std::erase_if(boundaries_, [keep](size_t end) { return end > keep; });
}

// Messages decoded before a fault or the peer's end are already in out when this returns false,
// and the descriptor stays open until the owner closes it.
bool MonitorConnection::Receive(std::vector<MonitorMessage>& out) {
  char buffer[kReadBytes];
  for (int reads = 0; fd_ >= 0 && reads < kReadsPerService; ++reads) {
    const ssize_t got = recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      if (inbox_.Feed(std::string_view(buffer, static_cast<size_t>(got)), out) != MonitorFault::None) return false;
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    inbox_.End();  // 0: the peer closed; an error (ECONNRESET) ends it the same way
    return false;
  }
  return fd_ >= 0;
}

int MonitorAwait(const MonitorConnection& connection, int terminalFd, int64_t timeoutMs) {
  pollfd fds[2];
  nfds_t count = 0;
  if (connection.open())
    fds[count++] = pollfd{connection.fd(), static_cast<short>(POLLIN | (connection.WantsWrite() ? POLLOUT : 0)), 0};
  const bool socket = count > 0;
  // The terminal, when there is one, is always the last entry, which is why its events are read
  // from fds[count - 1] below.
  if (terminalFd >= 0) fds[count++] = pollfd{terminalFd, POLLIN, 0};
  const sigset_t mask = SignalsSleepMask();
  // 1500 ms becomes 1 s and 500000000 ns. A negative timeout passes no span at all and waits
  // without limit.
  timespec span{static_cast<time_t>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000) * 1000000};
  // ppoll puts the mask in place and sleeps in one step, so a signal held blocked until then ends
  // the wait and cannot slip by just before it.
  if (ppoll(count ? fds : nullptr, count, timeoutMs < 0 ? nullptr : &span, &mask) < 0)
    return errno == EINTR ? kMonitorSignal : 0;
  int wake = 0;
  // Any event counts, hang-up and error included, so that Receive gets to see the peer's end.
  if (socket && fds[0].revents) wake |= kMonitorSocketReady;
  if (terminalFd >= 0 && fds[count - 1].revents) wake |= kMonitorTerminalReady;
  return wake;
}

bool MonitorTerminalSize(int fd, int& rows, int& columns) {
  winsize size{};
  // A terminal may report a size of zero when none was set; that counts as no size, and rows and
  // columns keep their values.
  if (fd < 0 || ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  rows = size.ws_row;
  columns = size.ws_col;
  return true;
}

namespace {
volatile sig_atomic_t continued = 0;
void NoteContinue(int) { continued = 1; }
termios keptModes{};
int keptFd = -1;
}  // namespace

void MonitorWatchContinue() {
  struct sigaction action {};
  action.sa_handler = NoteContinue;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets interrupted reads and writes resume. It does not restart ppoll, so a SIGCONT
  // that the sleep mask lets through still wakes MonitorAwait.
  action.sa_flags = SA_RESTART;
  sigaction(SIGCONT, &action, nullptr);
}

bool MonitorTakeContinued() {
  if (!continued) return false;
  // Several SIGCONTs before this point count as one; a later one sets the flag anew.
  continued = 0;
  return true;
}

// When the modes cannot be read, keptFd becomes -1 and an earlier kept set is given up with it.
void MonitorKeepTerminalModes(int fd) { keptFd = fd >= 0 && tcgetattr(fd, &keptModes) == 0 ? fd : -1; }

// TCSADRAIN lets output already written reach the terminal before the modes change.
bool MonitorSetKeptTerminalModes() { return keptFd >= 0 && tcsetattr(keptFd, TCSADRAIN, &keptModes) == 0; }
