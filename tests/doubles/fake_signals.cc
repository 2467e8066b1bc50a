#include "doubles/fake_signals.h"

#include <signal.h>

#include "platform/signals.h"

namespace {

// Collect has nothing to ask: a raised signal is pending at once, as the kernel's become once
// collected.
class FakeSignals final : public SignalSource {
 public:
  void Collect() override {}
  bool HangupPending() override { return hangup; }
  bool TerminatePending() override { return terminate; }
  bool hangup = false;
  bool terminate = false;
};

FakeSignals fake;

}  // namespace

void SignalFakeRaise(int signo) {
  if (signo == SIGHUP) fake.hangup = true;
  if (signo == SIGTERM || signo == SIGINT) fake.terminate = true;
}

void SignalsReset() {
  fake = FakeSignals{};
  SignalsInstallSource(&fake);
}

void SignalsUseReal() { SignalsInstallSource(nullptr); }
