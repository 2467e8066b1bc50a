#pragma once
// A caller's visit to the wall: the last ten lines, then the choice to add one.
#include <cstdint>

#include "platform/files.h"
#include "runtime/door.h"

void WallVisit(Door& door, int64_t lockWaitMs = kLockWaitMs);
