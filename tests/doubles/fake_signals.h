#pragma once
// Signals a test raises by hand, installed at the signals' seam (platform/signals.h).
#include "platform/signals.h"

void SignalFakeRaise(int signo);  // SIGHUP, SIGTERM or SIGINT, seen at once as pending
void SignalsReset();              // a fresh fake source: nothing pending
void SignalsUseReal();            // the kernel's signals again (SignalsInstall forgets what they saw)
