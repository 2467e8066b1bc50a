#pragma once
// The door's clock: the date and time of day on the wall clock, for what is shown and for dates,
// and a millisecond counter on the monotonic clock for every duration, so that a step of the
// wall clock (daylight-saving time, a sysop setting the time) changes no wait and no limit.
#include <cstdint>
#include <string>

struct ClockTime {
  int year = 1993, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

ClockTime ClockNow();         // local date and time of day (wall clock)
int64_t ClockMonotonicMs();   // milliseconds since an arbitrary origin; never goes back
std::string ClockDateText();  // MM-DD-YYYY, the form the drop files and the ledger keep
std::string ClockTimeText();  // HH:MM:SS

// The seam: where both readings come from. The system clock serves unless another source is
// installed; only test code installs one (tests/doubles/fake_clock.h), so that a new day,
// midnight or a four-minute idle caller needs no real wait.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual ClockTime Now() = 0;
  virtual int64_t MonotonicMs() = 0;
};
void ClockInstall(ClockSource* source);  // nullptr: the system clock again
