#pragma once
// Signals are data. SignalsInstall blocks SIGHUP, SIGTERM and SIGINT and ignores SIGPIPE;
// they are seen only inside the ppoll of PlatformWait (which unblocks them for its sleep) or
// when SignalsCollect asks the kernel what is pending. Nothing runs in a handler but a flag.
void SignalsInstall();
void SignalsCollect();              // moves pending blocked signals into the flags below
bool SignalHangupPending();         // SIGHUP: the board or the network hung up
bool SignalTerminatePending();      // SIGTERM or SIGINT: the board asks the door to end
void SignalsForChild();             // in a child after fork: default dispositions, nothing blocked

// Test double.
void SignalFakeRaise(int signo);
void SignalsReset();
