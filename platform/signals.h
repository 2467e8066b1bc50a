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

// The door's first act, before the C library's initialisers, the static initialisers and main
// (app/main.cc runs it from the executable's pre-initialisation array): SIGHUP, SIGTERM and SIGINT
// blocked, so one the board sends in the door's first moments waits in the kernel for the door to
// take it rather than killing the door by its default action. Needs nothing of the C library
// set up. The mask the door was started with is kept for SignalsRestoreStartMask, which the
// sysop's commands call: they end on Ctrl-C and on a kill as any command run from a shell does.
void SignalsBlockAtStart();
void SignalsRestoreStartMask();  // nothing when SignalsBlockAtStart did not run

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
