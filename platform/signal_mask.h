#pragma once
// Inside the platform layer only: the signal mask of a sleep, which lets through the door's own
// signals (SIGHUP, SIGTERM, SIGINT) that are blocked everywhere else.
#include <signal.h>

sigset_t SignalsSleepMask();
