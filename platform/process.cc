#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/failure.h"
#include "platform/serial.h"
#include "platform/signals.h"

namespace {
std::string commandTail;
std::string programName;

// The child's half of the shell: the sysop's terminal as its standard streams, the door's
// signal arrangements undone. A failed exec sends errno back through the pipe.
[[noreturn]] void ExecShell(int terminal, int report) {
  SignalsForChild();
  for (int fd = 0; fd <= 2; ++fd)
    if (terminal != fd) dup2(terminal, fd);
  if (terminal > 2) close(terminal);
  const char* shell = std::getenv("SHELL");
  if (shell == nullptr || *shell == '\0') shell = "/bin/sh";
  execl(shell, shell, "-i", static_cast<char*>(nullptr));
  int err = errno;
  ssize_t ignored = write(report, &err, sizeof err);
  (void)ignored;
  _exit(127);
}
void ReapShell(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// The board hangs up with SIGHUP, then SIGTERM five seconds later, then SIGKILL: the sysop's
// shell must not keep the door from writing the drop file back. So the wait sleeps on the shell
// and on the door's blocked signals at once; when one of them comes, the shell is hung up (and
// killed if it lingers), and the signal stays pending for the carrier watch to end the door.
void WaitForShell(pid_t child) {
  sigset_t doorSignals;
  sigemptyset(&doorSignals);
  sigaddset(&doorSignals, SIGHUP);
  sigaddset(&doorSignals, SIGTERM);
  sigaddset(&doorSignals, SIGINT);
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  int sigfd = signalfd(-1, &doorSignals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (pidfd < 0 || sigfd < 0) {  // an old kernel: wait as a plain program would
    if (pidfd >= 0) close(pidfd);
    if (sigfd >= 0) close(sigfd);
    ReapShell(child);
    return;
  }
  constexpr int kLingerMs = 1500;
  bool hungUp = false;
  for (;;) {
    int status = 0;
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) break;
    pollfd fds[2] = {{pidfd, POLLIN, 0}, {sigfd, POLLIN, 0}};
    int ready = poll(fds, hungUp ? 1 : 2, hungUp ? kLingerMs : -1);
    if (ready == 0) {
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
    } else if (!hungUp && ready > 0 && (fds[1].revents & POLLIN)) {
      hungUp = true;  // the signal is not read here: it stays pending for the door
      kill(-child, SIGHUP);
      kill(child, SIGHUP);
      kill(child, SIGCONT);
    }
  }
  close(pidfd);
  close(sigfd);
}

void RunUserShell() {
  int terminal = ConsoleInputFd();
  if (terminal < 0) Fail(DoorError::IllegalFunctionCall, "shell: no sysop terminal");
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) FailWithErrno(errno, "shell: pipe");
  pid_t child = fork();
  if (child < 0) {
    int err = errno;
    close(report[0]);
    close(report[1]);
    FailWithErrno(err, "shell: fork");
  }
  if (child == 0) ExecShell(terminal, report[1]);
  close(report[1]);
  int err = 0;
  ssize_t got;
  do got = read(report[0], &err, sizeof err);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof err)) {
    ReapShell(child);
    FailWithErrno(err, "shell: exec");
  }
  WaitForShell(child);
}

class UserShell final : public ShellRunner {
 public:
  void Run() override { RunUserShell(); }
};

UserShell userShell;
ShellRunner* shellRunner = &userShell;
}  // namespace

void ProcessSetArguments(int argc, char** argv) {
  const std::string_view invoked = argc > 0 && argv[0] ? argv[0] : "";
  programName = invoked.substr(invoked.rfind('/') + 1);
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  size_t first = tail.find_first_not_of(' ');
  commandTail = first == std::string::npos ? std::string() : tail.substr(first);
}

std::string ProcessCommandTail() { return commandTail; }
std::string ProcessName() { return programName; }

std::string ProcessGetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

bool ProcessStderrIsApart() {
  struct stat error;
  if (fstat(2, &error) != 0) return false;
  for (int fd : {0, 1}) {
    struct stat other;
    if (fstat(fd, &other) == 0 && other.st_dev == error.st_dev && other.st_ino == error.st_ino) return false;
  }
  return true;
}

void ProcessRunShell() {
  SerialFlush();  // the caller reads the notice while the door waits on the shell
  shellRunner->Run();
}

void ProcessInstallShell(ShellRunner* runner) { shellRunner = runner ? runner : &userShell; }
