#include "platform/wait.h"
#include "platform/signal_mask.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/signals.h"

namespace {

int64_t wakeCount = 0;
// Scripted events in time order; events due at one moment run in the order they were scheduled.
std::multimap<int64_t, std::function<void()>> events;

timespec Span(int64_t ms) { return timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000}; }

int64_t RealMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

bool FdReadable(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

// What a wait would wake for right now, without sleeping (the fake clock's view of the fds).
int ReadyNow(bool watchLine, bool watchKeyboard) {
  int mask = 0;
  if (watchLine && SerialIsOpen() &&
      (SerialInputWaiting() || SerialFakeHasInput() || FdReadable(SerialPollFd()) ||
       (SerialPollFd() < 0 && SerialCarrierLost())))
    mask |= kWakeLine;
  // A fake clock goes with the fake keyboard; the sysop's real terminal is never polled here.
  if (watchKeyboard && KeyboardFakeHasInput()) mask |= kWakeKeyboard;
  return mask;
}

bool SignalsSeen() { return SignalHangupPending() || SignalTerminatePending(); }

// Runs the events due up to the deadline, stopping early when one of them made something
// ready; moves the fake clock to the moment of the wake.
int FakeWait(int64_t timeoutMs, bool watchLine, bool watchKeyboard, bool fds) {
  const int64_t start = ClockMonotonicMs();
  const bool bounded = timeoutMs >= 0;
  const int64_t deadline = start + (bounded ? timeoutMs : 0);
  int mask = fds ? ReadyNow(watchLine, watchKeyboard) : 0;
  while (mask == 0) {
    auto next = events.begin();
    if (next == events.end() || (bounded && next->first > deadline)) {
      if (!bounded) throw std::logic_error("fake wait without a deadline and with nothing scheduled");
      if (deadline > ClockMonotonicMs()) ClockAdvanceMs(deadline - ClockMonotonicMs());
      return kWakeTimeout;
    }
    if (next->first > ClockMonotonicMs()) ClockAdvanceMs(next->first - ClockMonotonicMs());
    std::function<void()> action = std::move(next->second);
    events.erase(next);
    bool before = SignalsSeen();
    action();
    if (!before && SignalsSeen()) mask |= kWakeSignal;
    if (fds) mask |= ReadyNow(watchLine, watchKeyboard);
  }
  return mask;
}

int RealWait(int64_t timeoutMs, bool watchLine, bool watchKeyboard) {
  if (watchLine && SerialInputWaiting()) return kWakeLine;
  pollfd fds[2];
  nfds_t count = 0;
  int lineFd = watchLine ? SerialPollFd() : -1;
  int keyFd = watchKeyboard ? KeyboardPollFd() : -1;
  if (lineFd >= 0) fds[count++] = pollfd{lineFd, POLLIN, 0};
  if (keyFd >= 0) fds[count++] = pollfd{keyFd, POLLIN, 0};
  const sigset_t mask = SignalsSleepMask();
  timespec span = Span(timeoutMs < 0 ? 0 : timeoutMs);
  int ready = ppoll(count ? fds : nullptr, count, timeoutMs < 0 ? nullptr : &span, &mask);
  if (ready < 0) return errno == EINTR ? kWakeSignal : kWakeTimeout;
  int wake = kWakeTimeout;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == lineFd) {
      wake |= kWakeLine;
      // Let the line note a hang-up now, so that the next wait does not poll a dead descriptor.
      if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) SerialCarrierLost();
    } else {
      wake |= kWakeKeyboard;
    }
  }
  return wake;
}

void RealSleep(int64_t ms) {
  const sigset_t mask = SignalsSleepMask();
  const int64_t deadline = RealMs() + ms;
  for (int64_t left = ms; left > 0; left = deadline - RealMs()) {
    timespec span = Span(left);
    if (ppoll(nullptr, 0, &span, &mask) < 0 && errno == EINTR) return;
  }
}

}  // namespace

int PlatformWait(int64_t timeoutMs, bool watchLine, bool watchKeyboard) {
  ConsoleFlush();
  int wake = ClockIsFake() ? FakeWait(timeoutMs, watchLine, watchKeyboard, true)
                           : RealWait(timeoutMs, watchLine, watchKeyboard);
  ++wakeCount;
  return wake;
}

void PlatformSleepMs(int64_t ms) {
  if (ClockIsFake()) {
    if (ms > 0) FakeWait(ms, false, false, false);
  } else if (ms > 0) {
    ConsoleFlush();  // a message the door waits on (the error screen, a notice) is on show meanwhile
    RealSleep(ms);
  }
  ++wakeCount;
}

void WaitFakeSchedule(int64_t atMs, std::function<void()> action) { events.emplace(atMs, std::move(action)); }

void WaitFakeReset() {
  events.clear();
  wakeCount = 0;
}

int64_t WaitWakeCount() { return wakeCount; }
