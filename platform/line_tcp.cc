// tcp:HOST:PORT or tcp:PORT (loopback): a connection the door makes to the board's socket server
// as the line opens, and closes as it closes (the server then sees the door leave). HOST is a
// name or an address ([::1] for IPv6). A server that refuses, or does not answer, is a caller
// already gone: the line opens hung up, with the reason as its open note. A setting that names no
// server at all is a failure of the setting.
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/line_transport.h"
#include "platform/signal_mask.h"
#include "platform/signals.h"

namespace {

// A socket server that has not taken the connection by then is not going to.
constexpr int kConnectMs = 5000;

struct TcpTarget {
  std::string host = "127.0.0.1";
  std::string port;
};

TcpTarget TcpTargetOf(const std::string& setting) {
  std::string rest = setting.substr(4);
  TcpTarget target;
  size_t colon = rest.rfind(':');
  if (colon != std::string::npos) {
    target.host = rest.substr(0, colon);
    if (target.host.size() >= 2 && target.host.front() == '[' && target.host.back() == ']')
      target.host = target.host.substr(1, target.host.size() - 2);
    rest = rest.substr(colon + 1);
  }
  bool valid = !target.host.empty() && !rest.empty() && rest.size() <= 5;
  for (char c : rest) valid = valid && std::isdigit(static_cast<unsigned char>(c));
  if (!valid || std::atoi(rest.c_str()) < 1 || std::atoi(rest.c_str()) > 65535)
    Fail(DoorError::BadFileName, "line setting " + setting);
  target.port = rest;
  return target;
}

int64_t RealMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Waits for a connect under way; the board's signals end the wait (the caller is gone then).
int FinishConnect(int fd) {
  const int64_t deadline = RealMs() + kConnectMs;
  const sigset_t mask = SignalsSleepMask();
  for (;;) {
    int64_t left = deadline - RealMs();
    if (left <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
    int ready = ppoll(&p, 1, &wait, &mask);
    if (ready < 0) {
      if (errno != EINTR) return errno;
      SignalsCollect();
      if (SignalTerminatePending() || SignalHangupPending()) return EINTR;
      continue;
    }
    if (ready == 0) continue;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
  }
}

// The connected descriptor, or -1 with the reason in error.
int Connect(const std::string& setting, int& error) {
  const TcpTarget target = TcpTargetOf(setting);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found) != 0 || found == nullptr)
    Fail(DoorError::BadFileName, "line setting " + setting + ": no such host");
  int fd = -1;
  error = ECONNREFUSED;
  for (addrinfo* address = found; address && fd < 0; address = address->ai_next) {
    int attempt = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->ai_protocol);
    if (attempt < 0) {
      error = errno;
      continue;
    }
    error = connect(attempt, address->ai_addr, address->ai_addrlen) == 0 ? 0 : errno;
    if (error == EINPROGRESS) error = FinishConnect(attempt);
    if (error == 0) fd = attempt;
    else close(attempt);
  }
  freeaddrinfo(found);
  return fd;
}

std::string LowerFirst(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

class TcpLine final : public LineTransport {
 public:
  explicit TcpLine(const std::string& setting) {
    int error = 0;
    const int fd = Connect(setting, error);
    if (fd < 0) {
      // No descriptor: the line is open and gone; every read, send and poll sees a hang-up.
      hungUp_ = true;
      openNote_ = LowerFirst(std::strerror(error));
      return;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // keys and echoes go out one by one
    Settle(fd, fd, true);
  }
};

}  // namespace

std::unique_ptr<LineTransport> OpenTcpLine(const std::string& setting) { return std::make_unique<TcpLine>(setting); }
