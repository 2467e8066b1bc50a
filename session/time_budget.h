#pragma once
// The caller's time in the door. Durations run on the monotonic clock, so a step of the wall
// clock (daylight-saving time, a time server) neither ends a visit nor takes time from it.
// Where the door counts clock minutes (minutes used, a chat's minutes), it counts the minute
// boundaries that the monotonic time since a known wall-clock second has crossed.
#include <cstdint>

struct MinuteMark {
  int64_t monotonicMs = 0;  // when
  int secondOfMinute = 0;   // the wall clock's second at that moment, 0..59
};

// Minute boundaries crossed from mark to nowMs: 10:00:59 to 10:01:01 crosses one.
inline int64_t MinutesCrossed(const MinuteMark& mark, int64_t nowMs) {
  int64_t elapsed = nowMs - mark.monotonicMs;
  if (elapsed < 0) elapsed = 0;
  return (mark.secondOfMinute * int64_t{1000} + elapsed) / 60000;
}

struct TimeBudget {
  MinuteMark doorStart;         // when the door began
  int16_t doorStartMinute = 0;  // the minute of the day at doorStart: minutes used count from it
  int16_t timeAdjust = 0;       // the sysop's minutes: negative gives time, positive takes it
  int16_t minutesUsed = 0;      // minutes of the call so far, as the status line computes them
  int16_t timeRemaining = 0;    // minutes left, as the status line computes them; written back
};
