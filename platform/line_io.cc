// The bytes of every kind of line: what the kernel holds read without blocking, what the door
// sends written with a bounded stall, and the wait for the caller's side to take the last of it.
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>

#include "platform/clock.h"
#include "platform/line_transport.h"
#include "platform/signal_mask.h"
#include "platform/signals.h"
#include "platform/wait.h"

namespace {

// A write that finds no room for this long means the caller's side stopped reading for good.
constexpr int kSendStallMs = 3000;
// A pseudo-terminal's slave cannot see how much of what it wrote its master has yet to read:
// the door gives the board this long to take its last bytes (a board's relay reads within
// milliseconds of them; WWIV stops reading once the door has exited).
constexpr int64_t kPtySettleMs = 100;
// The checks of a queue start often and slow down: a queue of a few bytes empties at once.
// A board on the same machine takes the bytes within microseconds: the first looks come soon,
// so that a run's end is not a fixed sleep longer than the run.
constexpr int64_t kDrainFirstStepUs = 100;
constexpr int64_t kDrainLastStepUs = 16000;

int64_t RealMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// Bytes the caller's side has yet to take: a socket's send queue (for TCP, what the other end has
// not acknowledged), what a pipe holds, a tty device's output queue. nullopt where the kernel
// cannot tell: a pseudo-terminal's slave.
std::optional<int> QueuedForCaller(int fd, bool socket) {
  int queued = 0;
  if (socket) return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
  struct stat st {};
  if (fstat(fd, &st) != 0) return 0;
  if (S_ISFIFO(st.st_mode)) return ioctl(fd, FIONREAD, &queued) == 0 ? queued : 0;
  if (IsPtySlave(fd)) return std::nullopt;
  if (isatty(fd)) return ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : 0;
  return 0;  // a file, /dev/null: nothing waits
}

}  // namespace

// What arrived before a hang-up is read all the same, whichever way the hang-up was noted first
// (a failed send, DCD, the board's SIGHUP): the caller typed it, and an Enter among it still counts.
LineTransport::Received LineTransport::Receive(char* into, size_t room) {
  Received received;
  pollfd p{readFd_, POLLIN | POLLRDHUP, 0};
  if (poll(&p, 1, 0) <= 0) return received;
  if ((p.revents & POLLIN) == 0) {
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) hungUp_ = true;
    return received;
  }
  if (room == 0) return received;
  const ssize_t got = read(readFd_, into, room);
  if (got > 0) {
    received.got = static_cast<size_t>(got);
    // Less than asked for, with no hang-up behind it, is all the kernel held: another poll now
    // would find nothing. Behind a hang-up the receiver asks again to note it.
    received.more = received.got == room || (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    return received;
  }
  if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
    hungUp_ = true;  // end of file (a pipe or socket closed, a tty hung up); EIO, ECONNRESET
  return received;
}

void LineTransport::NoteHangUpBehindFullBuffer() {
  if (hungUp_) return;
  pollfd p{readFd_, POLLIN, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp_ = true;
}

bool LineTransport::Write(std::string_view bytes) {
  size_t done = 0;
  int64_t stallStart = RealMs();
  const sigset_t mask = SignalsSleepMask();
  while (done < bytes.size()) {
    if (Gone()) return false;
    pollfd p{writeFd_, POLLOUT, 0};
    int64_t left = kSendStallMs - (RealMs() - stallStart);
    if (left <= 0) {
      hungUp_ = true;
      return false;
    }
    timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
    int ready = ppoll(&p, 1, &wait, &mask);
    if (ready < 0) {
      if (errno != EINTR) hungUp_ = true;
      SignalsCollect();
      if (SignalTerminatePending()) return false;  // the door is ending; the rest does not matter
      continue;
    }
    if (ready == 0) continue;
    if ((p.revents & POLLOUT) == 0) {
      hungUp_ = true;
      return false;
    }
    size_t chunk = std::min(writeChunk_, bytes.size() - done);
    ssize_t put = socket_ ? send(writeFd_, bytes.data() + done, chunk, MSG_NOSIGNAL | MSG_DONTWAIT)
                          : write(writeFd_, bytes.data() + done, chunk);
    if (put > 0) {
      done += static_cast<size_t>(put);
      stallStart = RealMs();
      if (CarrierDropped()) hungUp_ = true;
    } else if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      hungUp_ = true;  // EIO, EPIPE, ECONNRESET
    }
  }
  return true;
}

// The caller's side gone while the door waits for it: the board closed its end.
bool LineTransport::HungUpMeanwhile() {
  pollfd p{writeFd_, POLLOUT, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) hungUp_ = true;
  SignalsCollect();
  return Gone() || SignalTerminatePending();
}

bool LineTransport::Drain(int64_t boundMs) {
  if (HungUpMeanwhile()) return false;
  const int64_t start = ClockMonotonicMs();
  const int64_t deadline = start + boundMs;
  for (int64_t step = kDrainFirstStepUs;; step = std::min(step * 2, kDrainLastStepUs)) {
    const std::optional<int> queued = QueuedForCaller(writeFd_, socket_);
    int64_t now = ClockMonotonicMs();
    const int64_t until = queued ? deadline : std::min(deadline, start + kPtySettleMs);
    if ((queued && *queued <= 0) || now >= until) return queued ? *queued <= 0 : true;
    PlatformSleepUs(std::min(step, (until - now) * 1000));
    if (HungUpMeanwhile()) return false;
  }
}
