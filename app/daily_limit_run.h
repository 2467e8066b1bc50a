#pragma once
// The door's main flow; never returns (it ends in the shutdown or the error trap, thrown as
// DoorExit). lockWaitMs: how long another node may hold the ledger lock before this caller is
// told the ledger is busy.
#include <cstdint>

#include "platform/files.h"

[[noreturn]] void DailyLimitRun(int64_t lockWaitMs = kLockWaitMs);
