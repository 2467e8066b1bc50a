#include "platform/wait.h"

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/monitor_server.h"
#include "platform/serial.h"
#include "platform/signal_mask.h"

namespace {

timespec Span(int64_t ms) { return timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000}; }

class RealWaiter final : public Waiter {
 public:
  int Wait(int64_t timeoutMs, bool watchLine, bool watchKeyboard) override {
    if (watchLine && SerialInputWaiting()) return kWakeLine;
    if (watchKeyboard && MonitorKeyWaiting()) return kWakeKeyboard;
    const int64_t deadline = MonotonicNow() + (timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
      MonitorPublish();  // the monitors see what the door wrote before it sleeps
      pollfd fds[2 + kMonitorPollFds];
      nfds_t count = 0;
      int lineFd = watchLine ? SerialPollFd() : -1;
      int keyFd = watchKeyboard ? KeyboardPollFd() : -1;
      if (lineFd >= 0) fds[count++] = pollfd{lineFd, POLLIN, 0};
      if (keyFd >= 0) fds[count++] = pollfd{keyFd, POLLIN, 0};
      const nfds_t own = count;
      count += static_cast<nfds_t>(MonitorPollFds(fds + own, kMonitorPollFds));
      const sigset_t mask = SignalsSleepMask();
      int64_t left = timeoutMs < 0 ? -1 : std::max<int64_t>(0, deadline - MonotonicNow());
      // A monitor's greeting falling due wakes the wait for its drop, not its caller.
      const int64_t monitorDue = MonitorWakeInMs();
      const bool forMonitor = monitorDue >= 0 && (left < 0 || monitorDue < left);
      if (forMonitor) left = monitorDue;
      timespec span = Span(left);
      int ready = ppoll(count ? fds : nullptr, count, left < 0 ? nullptr : &span, &mask);
      if (ready < 0) return errno == EINTR ? kWakeSignal : kWakeTimeout;
      int wake = kWakeTimeout;
      for (nfds_t i = 0; i < own; ++i) {
        if (fds[i].revents == 0) continue;
        if (fds[i].fd == lineFd) {
          wake |= kWakeLine;
          // Let the line note a hang-up now, so that the next wait does not poll a dead descriptor.
          if (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) SerialCarrierLost();
        } else {
          wake |= kWakeKeyboard;
        }
      }
      // A monitor's traffic is served here and never ends the wait early: only its keys do.
      if (count > own && MonitorService(fds + own, static_cast<int>(count - own)) && watchKeyboard)
        wake |= kWakeKeyboard;
      if (wake != kWakeTimeout || (ready == 0 && !forMonitor)) return wake;
      if (timeoutMs >= 0 && MonotonicNow() >= deadline) return kWakeTimeout;
    }
  }

  // ppoll's own timeout is on the monotonic clock; the loop takes up what is left after a
  // signal the door does not watch (a stop and continue) and after serving a monitor.
  void Sleep(int64_t ms) override { SleepUs(ms * 1000); }

  void SleepUs(int64_t us) override {
    if (us <= 0) return;
    ConsoleFlush();  // a message the door waits on (the error screen, a notice) is on show meanwhile
    const sigset_t mask = SignalsSleepMask();
    const int64_t deadline = MonotonicNowUs() + us;
    for (int64_t left = us; left > 0; left = deadline - MonotonicNowUs()) {
      MonitorPublish();
      pollfd fds[kMonitorPollFds];
      const int count = MonitorPollFds(fds, kMonitorPollFds);
      const int64_t monitorDue = MonitorWakeInMs();
      const int64_t spanUs = monitorDue >= 0 ? std::min(left, monitorDue * 1000) : left;
      timespec span{static_cast<time_t>(spanUs / 1000000), static_cast<long>(spanUs % 1000000) * 1000};
      const int ready = ppoll(count ? fds : nullptr, static_cast<nfds_t>(count), &span, &mask);
      if (ready < 0 && errno == EINTR) return;
      if (ready >= 0 && count > 0) MonitorService(fds, count);  // a key of the monitor waits in its queue
    }
  }

 private:
  // The system's monotonic clock itself: a sleep is real time, whatever clock source is installed.
  static int64_t MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
  }
  static int64_t MonotonicNowUs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
  }
};

RealWaiter realWaiter;
Waiter* waiter = &realWaiter;

// Writes out what the door sent, so that the caller has it (the echo of a key, a prompt) while the
// door sleeps. True when that write found the line gone: the sleep is not made, so that whoever
// waits acts on the hang-up now rather than after it.
bool FlushFoundHangUp() {
  const bool raised = SerialCarrierSignalRaised();
  SerialFlush();
  return !raised && SerialCarrierSignalRaised();
}

}  // namespace

int PlatformWait(int64_t timeoutMs, bool watchLine, bool watchKeyboard) {
  if (FlushFoundHangUp()) return kWakeLine;
  ConsoleFlush();
  return waiter->Wait(timeoutMs, watchLine, watchKeyboard);
}

void PlatformSleepMs(int64_t ms) {
  if (FlushFoundHangUp()) return;
  waiter->Sleep(ms);
}

void PlatformSleepUs(int64_t us) {
  if (FlushFoundHangUp()) return;
  waiter->SleepUs(us);
}

void WaitInstall(Waiter* installed) { waiter = installed ? installed : &realWaiter; }
