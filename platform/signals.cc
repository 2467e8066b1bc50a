#include "platform/signals.h"
#include "platform/signal_mask.h"

#include <signal.h>

#include <ctime>
#include <initializer_list>

// The three door signals stay blocked except inside the sleeps of the wait, where the handler
// below only notes them; whatever arrives while they are blocked waits in the kernel until
// SignalsCollect takes it with sigtimedwait. Once seen, a signal stays pending for the run.

namespace {
volatile sig_atomic_t caughtHangup = 0;
volatile sig_atomic_t caughtTerminate = 0;
bool hangupPending = false;
bool terminatePending = false;

void NoteSignal(int signo) {
  if (signo == SIGHUP)
    caughtHangup = 1;
  else
    caughtTerminate = 1;
}

sigset_t DoorSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

void Note(int signo) {
  if (signo == SIGHUP) hangupPending = true;
  if (signo == SIGTERM || signo == SIGINT) terminatePending = true;
}
}  // namespace

void SignalsInstall() {
  struct sigaction action{};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  for (int signo : {SIGHUP, SIGTERM, SIGINT}) sigaction(signo, &action, nullptr);
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigset_t set = DoorSignals();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void SignalsCollect() {
  if (caughtHangup) hangupPending = true;
  if (caughtTerminate) terminatePending = true;
  caughtHangup = 0;
  caughtTerminate = 0;
  sigset_t pending;
  if (sigpending(&pending) != 0) return;
  sigset_t set = DoorSignals();
  bool any = false;
  for (int signo : {SIGHUP, SIGTERM, SIGINT}) any = any || sigismember(&pending, signo) == 1;
  if (!any) return;
  const timespec now{0, 0};
  for (int signo; (signo = sigtimedwait(&set, nullptr, &now)) > 0;) Note(signo);
}

bool SignalHangupPending() { return hangupPending; }
bool SignalTerminatePending() { return terminatePending; }

void SignalsForChild() {
  struct sigaction standard{};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signo : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) sigaction(signo, &standard, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void SignalFakeRaise(int signo) { Note(signo); }

void SignalsReset() {
  caughtHangup = 0;
  caughtTerminate = 0;
  hangupPending = terminatePending = false;
}

sigset_t SignalsSleepMask() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  sigdelset(&mask, SIGHUP);
  sigdelset(&mask, SIGTERM);
  sigdelset(&mask, SIGINT);
  return mask;
}
