#pragma once
// The program's surroundings as a test sets them (platform/process.h).
#include <string>

#include "platform/process.h"

void ProcessSetCommandTail(const std::string& tail);  // as if the door was started with these arguments
void ProcessFakeShell(void (*shell)());               // what the sysop's shell runs; nullptr: the user's shell
