#include "platform/process.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "door_fixture.h"
#include "platform/console.h"
#include "platform/failure.h"  // before the fixture: its ExitCodeOf names DoorExit
#include "test_pty.h"

class ProcessTest : public DoorTest {};

TEST_F(ProcessTest, TheCommandTailIsTheArgumentsJoinedByBlanksWithoutLeadingOnes) {
  struct Case {
    std::vector<std::string> args;
    const char* tail;
  } cases[] = {
      {{}, ""},
      {{"/bbs/QUOTAR.CFG"}, "/bbs/QUOTAR.CFG"},
      {{"door.cfg", "/5"}, "door.cfg /5"},
      {{"", "  local"}, "local"},
      {{"a b", "c"}, "a b c"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage = {"quotar"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    ProcessSetArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(ProcessCommandTail(), c.tail);
  }
}

// What the kit's own lines on standard error start with: the door's command, whichever door.
TEST_F(ProcessTest, TheProgramsNameIsTheCommandWithoutItsFolder) {
  struct Case {
    std::string invoked;
    const char* name;
  } cases[] = {{"/usr/bin/quotar", "quotar"}, {"./wall", "wall"}, {"wall", "wall"}, {"", ""}};
  for (Case& c : cases) {
    char* argv[] = {c.invoked.data(), nullptr};
    ProcessSetArguments(1, argv);
    EXPECT_EQ(ProcessName(), c.name) << c.invoked;
  }
  ProcessSetArguments(0, nullptr);
  EXPECT_EQ(ProcessName(), "");
}

TEST_F(ProcessTest, WithoutASysopTerminalTheShellCannotStart) {
  ASSERT_EQ(ConsoleInputFd(), -1);
  try {
    ProcessRunShell();
    ADD_FAILURE() << "the shell ran";
  } catch (const DoorFailure& failure) {
    EXPECT_EQ(failure.error, DoorError::IllegalFunctionCall);
  }
}

// The real shell, on a pseudo-terminal standing in for the sysop's.
class ProcessShellTest : public ProcessTest {
 protected:
  void SetUp() override {
    ProcessTest::SetUp();
    master_ = OpenTestPty(slavePath_);
    ASSERT_GE(master_, 0);
    setenv("DOOR_CONSOLE", slavePath_.c_str(), 1);
    const char* shell = std::getenv("SHELL");
    previousShell_ = shell ? shell : "";
    setenv("TERM", "xterm", 1);
    ConsoleOpen(false);
    ASSERT_GE(ConsoleInputFd(), 0);
    ConsoleSuspend();
  }
  void TearDown() override {
    ConsoleRestore();
    unsetenv("DOOR_CONSOLE");
    previousShell_.empty() ? unsetenv("SHELL") : setenv("SHELL", previousShell_.c_str(), 1);
    close(master_);
    ProcessTest::TearDown();
  }
  int master_ = -1;
  std::string slavePath_, previousShell_;
};

TEST_F(ProcessShellTest, RunsTheUsersShellInteractivelyOnTheSysopsTerminal) {
  // The stand-in shell notes its argument, its terminal and its signal arrangements.
  // Perl, since a shell would set up its own signal mask and hide what it inherited.
  WriteFile("shell.pl",
            "#!/usr/bin/perl\n"
            "use POSIX;\n"
            "open(my $out, '>', 'shell.out');\n"
            "print $out \"$ARGV[0]\\n\", POSIX::ttyname(0), \"\\n\";\n"
            "print $out ((-t STDOUT && -t STDERR) ? \"both\\n\" : \"not both\\n\");\n"
            "open(my $status, '<', '/proc/self/status');\n"
            "print $out grep(/^Sig(Blk|Ign)/, <$status>);\n");
  chmod("shell.pl", 0755);
  setenv("SHELL", (dir_ + "/shell.pl").c_str(), 1);
  SignalsUseReal();
  SignalsInstall();
  ProcessRunShell();
  SignalsForChild();  // the test process gets its default signals back
  std::istringstream out(ReadFile("shell.out"));
  std::string arg, terminal, both, blocked, ignored;
  std::getline(out, arg);
  std::getline(out, terminal);
  std::getline(out, both);
  std::getline(out, blocked);
  std::getline(out, ignored);
  EXPECT_EQ(arg, "-i");
  EXPECT_EQ(terminal, slavePath_);
  EXPECT_EQ(both, "both");
  EXPECT_EQ(blocked, "SigBlk:\t0000000000000000");
  // SIGPIPE (13) is no longer ignored: bit 12 of the mask.
  ASSERT_EQ(ignored.rfind("SigIgn:\t", 0), 0u);
  EXPECT_EQ(std::stoull(ignored.substr(8), nullptr, 16) & (1ull << 12), 0u);
}

TEST_F(ProcessShellTest, AMissingShellIsFileNotFound) {
  setenv("SHELL", "/nonexistent/bin/sh", 1);
  try {
    ProcessRunShell();
    ADD_FAILURE() << "the shell ran";
  } catch (const DoorFailure& failure) {
    EXPECT_EQ(failure.error, DoorError::FileNotFound);
  }
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // the child was reaped
}

// The board's SIGHUP while the sysop is in the shell: the shell is hung up at once and the
// signal is left for the door, which then writes the drop file back before the board's SIGKILL.
TEST_F(ProcessShellTest, TheBoardsHangUpEndsTheShellAndStaysPending) {
  WriteFile("shell.sh", "#!/bin/sh\nkill -HUP $PPID\nexec sleep 1000\n");
  chmod("shell.sh", 0755);
  setenv("SHELL", (dir_ + "/shell.sh").c_str(), 1);
  SignalsUseReal();
  SignalsInstall();
  ProcessRunShell();
  SignalsCollect();
  EXPECT_TRUE(SignalHangupPending());
  SignalsForChild();
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // the shell was reaped
}
