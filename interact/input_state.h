#pragma once
// The key input's state (InputState, kept in the run's Door): the caller's and the sysop's last
// activity, the input line, and the wall clock's marks the idle time counts with.
#include <cstdint>
#include <string>

#include "runtime/door.h"
#include "session/time_budget.h"

void MarkActivity(Door& door);                    // the caller or the sysop did something now
void SetInputLine(Door& door, std::string line);  // the line, and the output's note of a lone Enter

// The monotonic moment at which the wall clock's current second began. Marks taken from it count
// whole seconds and minutes as the wall clock ticks them (a key at 12:00:00.900 has been idle one
// second at 12:00:01.000), while a later step of the wall clock changes nothing.
int64_t WallSecondStartMs();
MinuteMark MinuteMarkNow();
// Whole seconds since the last activity (0 when unset).
int64_t IdleSeconds(const Door& door, int64_t nowMs);
