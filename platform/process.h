#pragma once
// The program's surroundings: the command tail, the environment and the sysop's shell.
#include <string>

void ProcessSetArguments(int argc, char** argv);  // main hands over argv once
std::string ProcessCommandTail();                 // the arguments joined by blanks, leading blanks dropped
std::string ProcessName();                        // the command's own name, as started, without its folder
std::string ProcessGetEnv(const char* name);      // "" when unset
// Whether standard error is a file of its own, not the one standard input or output is: on a
// stdio board the three are the caller's line, where a message for the sysop does not belong.
bool ProcessStderrIsApart();
// Runs the user's $SHELL (else /bin/sh) interactively on the sysop's terminal and waits for it.
// Throws DoorFailure when it cannot be started.
void ProcessRunShell();

// The seam: what ProcessRunShell runs. The user's shell unless another runner is installed;
// only test code installs one (tests/doubles/fake_process.h).
class ShellRunner {
 public:
  virtual ~ShellRunner() = default;
  virtual void Run() = 0;
};
void ProcessInstallShell(ShellRunner* runner);  // nullptr: the user's shell again
