#include "platform/console.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ConsoleOpen(bool stdioCarriesCaller) {}
bool ConsoleIsOpen() { return {}; }
void ConsoleFlush() {}
void ConsoleRestore() {}
void ConsoleSuspend() {}
void ConsoleResume() {}
int ConsoleInputFd() { return {}; }
