#pragma once
// The program's surroundings: the command tail, the environment, the operating system version
// and the sysop's shell.
#include <cstdint>
#include <string>

void ProcessSetArguments(int argc, char** argv);  // main hands over argv once
std::string ProcessCommandTail();                 // the arguments joined by blanks, as DOS gave them
std::string ProcessGetEnv(const char* name);      // "" when unset
void DosVersion(int16_t& major, int16_t& minor);  // our platform reports 6.22; a major 0 is given as 1
// Runs the user's $SHELL (else /bin/sh) interactively on the sysop's terminal and waits for it.
// Throws DoorFailure when it cannot be started.
void ProcessRunShell();

// Test doubles.
void ProcessFakeDosVersion(int16_t major, int16_t minor);
void ProcessFakeShell(void (*shell)());  // nullptr: the real shell
void ProcessSetCommandTail(const std::string& tail);
