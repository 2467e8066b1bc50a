#pragma once
// The door's clock: the date and time of day, and a millisecond counter for waits.
// It reads the system clock unless a test switched it to the fake, which moves only when a
// test advances it or when the door sleeps or waits on it, so a new day, midnight or a
// four-minute idle caller needs no real wait.
#include <cstdint>
#include <string>

struct ClockTime {
  int year = 1993, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

ClockTime ClockNow();                  // local date and time of day
int64_t ClockMonotonicMs();            // milliseconds since an arbitrary origin; never goes back
std::string ClockDateText();           // MM-DD-YYYY, as DOS gives the date
std::string ClockTimeText();           // HH:MM:SS, as DOS gives the time of day

// Test double: a settable clock. Advancing it carries across midnight into the next date.
void ClockUseFake(const ClockTime& start);
void ClockSetFake(const ClockTime& now);
void ClockAdvanceMs(int64_t ms);
void ClockUseReal();
bool ClockIsFake();
