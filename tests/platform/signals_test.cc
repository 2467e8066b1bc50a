#include "platform/signals.h"

#include <gtest/gtest.h>
#include <signal.h>

namespace {

sigset_t CurrentMask() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  return mask;
}

// The door's first act blocks its three signals and nothing else, and keeps the mask it was
// started with, which the sysop's commands get back whole (a signal the shell had blocked stays
// blocked; the door's own are let through again).
TEST(SignalsTest, TheStartMaskIsKeptWhileTheDoorsSignalsAreBlocked) {
  const sigset_t before = CurrentMask();
  sigset_t started;
  sigemptyset(&started);
  sigaddset(&started, SIGUSR1);
  sigaddset(&started, SIGHUP);  // one of the door's own, blocked by the shell already
  pthread_sigmask(SIG_SETMASK, &started, nullptr);

  SignalsBlockAtStart();
  const sigset_t blocked = CurrentMask();
  for (int signo : {SIGHUP, SIGTERM, SIGINT, SIGUSR1}) EXPECT_EQ(sigismember(&blocked, signo), 1) << signo;
  for (int signo : {SIGUSR2, SIGQUIT, SIGALRM, SIGCHLD}) EXPECT_EQ(sigismember(&blocked, signo), 0) << signo;

  SignalsRestoreStartMask();
  const sigset_t restored = CurrentMask();
  for (int signo = 1; signo < 32; ++signo)
    EXPECT_EQ(sigismember(&restored, signo), sigismember(&started, signo)) << signo;

  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace
