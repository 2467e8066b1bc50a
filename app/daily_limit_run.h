#pragma once
// The daily-limit door on the kit: who it is, its visit (the title box, the decision and the
// continue prompt, between the kit's start-up and its quiet shutdown), and the whole run, which
// never returns (it ends in the shutdown or the error trap, thrown as DoorExit). lockWaitMs: how
// long another node may hold the ledger lock before this caller is told the ledger is busy.
#include <cstdint>

#include "interact/door_run.h"
#include "platform/files.h"

DoorProgram DailyLimitProgram();  // "Quotar!", " v3.20", the 240-second inactivity limit
void DailyLimitVisit(Door& door, int64_t lockWaitMs = kLockWaitMs);
[[noreturn]] void DailyLimitRun(int64_t lockWaitMs = kLockWaitMs);  // DoorRun of the two
