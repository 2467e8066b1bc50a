#include "platform/signals.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void SignalsInstall() {}
void SignalsCollect() {}
bool SignalHangupPending() { return {}; }
bool SignalTerminatePending() { return {}; }
void SignalsForChild() {}
void SignalFakeRaise(int signo) {}
void SignalsReset() {}
