#include "doubles/fake_wait.h"

#include <poll.h>

#include <map>
#include <stdexcept>

#include "doubles/fake_clock.h"
#include "doubles/fake_keyboard.h"
#include "doubles/fake_wait_install.h"
#include "platform/monitor_server.h"
#include "platform/serial.h"
#include "platform/signals.h"

namespace {

bool FdReadable(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

// What a wait would wake for right now, without sleeping. A fake clock goes with the fake
// keyboard; the sysop's real terminal is never polled here.
int ReadyNow(bool watchLine, bool watchKeyboard) {
  int mask = 0;
  if (watchLine && SerialIsOpen() &&
      (SerialInputWaiting() || FdReadable(SerialPollFd()) || (SerialPollFd() < 0 && SerialCarrierLost())))
    mask |= kWakeLine;
  if (watchKeyboard && (KeyboardFakeHasInput() || MonitorKeyWaiting())) mask |= kWakeKeyboard;
  return mask;
}

bool SignalsSeen() { return SignalHangupPending() || SignalTerminatePending(); }

class FakeWaiter final : public Waiter {
 public:
  int Wait(int64_t timeoutMs, bool watchLine, bool watchKeyboard) override {
    int wake = Run(timeoutMs, watchLine, watchKeyboard, true);
    ++wakeCount;
    return wake;
  }
  void Sleep(int64_t ms) override {
    if (ms > 0) Run(ms, false, false, false);
    ++wakeCount;
  }

  // Scripted events in time order; events due at one moment run in the order they were scheduled.
  std::multimap<int64_t, std::function<void()>> events;
  int64_t wakeCount = 0;

 private:
  // Runs the events due up to the deadline, stopping early when one of them made something
  // ready; moves the fake clock to the moment of the wake.
  int Run(int64_t timeoutMs, bool watchLine, bool watchKeyboard, bool fds) {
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
};

FakeWaiter fake;

}  // namespace

void WaitInstallFake() { WaitInstall(&fake); }

void WaitFakeSchedule(int64_t atMs, std::function<void()> action) { fake.events.emplace(atMs, std::move(action)); }

void WaitFakeReset() {
  fake.events.clear();
  fake.wakeCount = 0;
}

int64_t WaitWakeCount() { return fake.wakeCount; }
