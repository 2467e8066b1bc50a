#include "platform/process.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ProcessSetArguments(int argc, char** argv) {}
std::string ProcessCommandTail() { return {}; }
std::string ProcessGetEnv(const char* name) { return {}; }
void DosVersion(int16_t& major, int16_t& minor) {}
void ProcessRunShell() {}
void ProcessFakeDosVersion(int16_t major, int16_t minor) {}
void ProcessFakeShell(void (*shell)()) {}
void ProcessSetCommandTail(const std::string& tail) {}
