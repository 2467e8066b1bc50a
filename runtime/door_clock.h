#pragma once
// The time of day, for what is shown and for the minute the board's figures count from; and the
// door's waits, which run on the monotonic clock so that a step of the wall clock never changes them.
#include <cstdint>
#include <string>

#include "runtime/door.h"

int32_t SecondsOfDay();       // hours * 3600 + minutes * 60 + seconds of the time of day
int16_t MinuteOfDay();        // hours * 60 + minutes
std::string TimeOfDayHHMM();  // the first five characters of the time of day
// Waits count seconds asleep. A step boundary: the board's hang-up or termination signal ends
// the door at once through the carrier watch (CarrierWatchPoll).
void WaitSeconds(Door& door, int16_t count);
