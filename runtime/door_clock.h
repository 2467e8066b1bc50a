#pragma once
#include <cstdint>
#include <string>

int32_t SecondsOfDay();        // hours * 3600 + minutes * 60 + seconds of the time of day
int16_t MinuteOfDay();         // hours * 60 + minutes
std::string TimeOfDayHHMM();   // the first five characters of the time of day
void WaitSeconds(int16_t count);               // 18 ticks of the 18.2 Hz counter a second, asleep
void WaitSecondsOrKey(int16_t count);          // the same, ended early by a local key
