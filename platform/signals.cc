#include "platform/signals.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <initializer_list>

#include "platform/signal_mask.h"

// The three door signals stay blocked except inside the sleeps of the wait, where the handler
// below only notes them; whatever arrives while they are blocked waits in the kernel until
// Collect takes it with sigtimedwait.

namespace {
volatile sig_atomic_t caughtHangup = 0;
volatile sig_atomic_t caughtTerminate = 0;

void NoteSignal(int signo) {
  if (signo == SIGHUP) caughtHangup = 1;
  else caughtTerminate = 1;
}

sigset_t DoorSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

class KernelSignals final : public SignalSource {
 public:
  void Collect() override {
    if (caughtHangup) hangup = true;
    if (caughtTerminate) terminate = true;
    caughtHangup = 0;
    caughtTerminate = 0;
    sigset_t pending;
    if (sigpending(&pending) != 0) return;
    sigset_t set = DoorSignals();
    bool any = false;
    for (int signo : {SIGHUP, SIGTERM, SIGINT}) any = any || sigismember(&pending, signo) == 1;
    if (!any) return;
    const timespec now{0, 0};
    for (int signo; (signo = sigtimedwait(&set, nullptr, &now)) > 0;) {
      if (signo == SIGHUP) hangup = true;
      if (signo == SIGTERM || signo == SIGINT) terminate = true;
    }
  }
  bool HangupPending() override { return hangup; }
  bool TerminatePending() override { return terminate; }

  void Forget() {
    caughtHangup = 0;
    caughtTerminate = 0;
    hangup = terminate = false;
  }

 private:
  bool hangup = false;
  bool terminate = false;
};

KernelSignals kernelSignals;
SignalSource* source = &kernelSignals;

// The kernel's own signal set (one bit per signal, signal n at bit n - 1), handed to the system
// call itself: no wrapper of the C library (nor a sanitizer's interceptor of one) need be ready.
using KernelSigset = uint64_t;
constexpr KernelSigset Bit(int signo) { return KernelSigset{1} << (signo - 1); }
KernelSigset startMask = 0;  // zero-initialised: no constructor has to run before it is used
bool startMaskKept = false;

long KernelSigprocmask(int how, const KernelSigset* set, KernelSigset* old) {
  return syscall(SYS_rt_sigprocmask, how, set, old, sizeof(KernelSigset));
}
}  // namespace

void SignalsInstall() {
  kernelSignals.Forget();
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  for (int signo : {SIGHUP, SIGTERM, SIGINT}) sigaction(signo, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigset_t set = DoorSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void SignalsCollect() { source->Collect(); }
bool SignalHangupPending() { return source->HangupPending(); }
bool SignalTerminatePending() { return source->TerminatePending(); }

void SignalsForChild() {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signo : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) sigaction(signo, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void SignalsBlockAtStart() {
  const KernelSigset door = Bit(SIGHUP) | Bit(SIGTERM) | Bit(SIGINT);
  KernelSigset old = 0;
  if (KernelSigprocmask(SIG_BLOCK, &door, &old) != 0) return;
  startMask = old;
  startMaskKept = true;
}

void SignalsRestoreStartMask() {
  if (startMaskKept) KernelSigprocmask(SIG_SETMASK, &startMask, nullptr);
}

void SignalsInstallSource(SignalSource* installed) { source = installed ? installed : &kernelSignals; }

sigset_t SignalsSleepMask() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  sigdelset(&mask, SIGHUP);
  sigdelset(&mask, SIGTERM);
  sigdelset(&mask, SIGINT);
  return mask;
}
