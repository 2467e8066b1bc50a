#pragma once
// Signals are data. SignalsInstall blocks SIGHUP, SIGTERM and SIGINT and ignores SIGPIPE;
// they are seen only inside the ppoll of PlatformWait (which unblocks them for its sleep) or
// when SignalsCollect asks the kernel what is pending. Nothing runs in a handler but a flag.
// Once seen, a signal stays pending for the run.
void SignalsInstall();          // also forgets what an earlier run in this process saw
void SignalsCollect();          // moves pending blocked signals into the flags below
bool SignalHangupPending();     // SIGHUP: the board or the network hung up
bool SignalTerminatePending();  // SIGTERM or SIGINT: the board asks the door to end
void SignalsForChild();         // in a child after fork: default dispositions, nothing blocked

// The seam: where the pending flags come from. The kernel's signals unless another source is
// installed; only test code installs one (tests/doubles/fake_signals.h).
class SignalSource {
 public:
  virtual ~SignalSource() = default;
  virtual void Collect() = 0;
  virtual bool HangupPending() = 0;
  virtual bool TerminatePending() = 0;
};
void SignalsInstallSource(SignalSource* source);  // nullptr: the kernel's signals again
