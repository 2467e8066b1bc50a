#include "interact/status_line.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "interact/input_state.h"
#include "output/output_state.h"
#include "platform/clock.h"
#include "platform/monitor_server.h"
#include "runtime/door_clock.h"

namespace {

constexpr int kMinutesPerDay = 1440;

bool PcboardFamily(const Door& door) {
  return door.drop.family == Family::PcboardSys || door.drop.family == Family::UsersSys;
}

// The minutes of the door's time: clock minutes begun since the door started, counted on the
// monotonic clock, so that a step of the wall clock neither ends a visit nor takes time from it.
int64_t MinutesInDoor(const Door& door, int64_t nowMs) { return MinutesCrossed(door.session.time.doorStart, nowMs); }

int RemainingAfter(const Door& door, int64_t minutesInDoor) {
  const int64_t remaining = int64_t{door.session.caller.minutesLeft} - door.session.time.timeAdjust - minutesInDoor;
  return static_cast<int>(std::clamp<int64_t>(remaining, INT32_MIN, INT32_MAX));
}

// What the rows show, from the session as it stands (the time figures as last computed).
StatusFigures FiguresOf(const Door& door) {
  const Session& s = door.session;
  StatusFigures figures;
  figures.nodeNumber = s.caller.nodeNumber;
  figures.baudText = s.caller.baudText;
  figures.errorCorrecting = !s.caller.localMode && s.caller.errorCorrecting;
  figures.userName = s.caller.userName;
  figures.program = s.config.programName + s.config.programVersion;
  figures.minutesUsed = s.time.minutesUsed;
  figures.pcboardFamily = PcboardFamily(door);
  figures.exitFlag = s.sysop.exitFlag;
  figures.callStartText = s.caller.callStartText;
  figures.lastCallDate = s.caller.lastCallDate;
  figures.securityLevel = s.caller.securityLevel;
  figures.timesOn = s.caller.timesOn;
  figures.uploads = s.caller.uploads;
  figures.downloads = s.caller.downloads;
  figures.timeRemaining = s.time.timeRemaining;
  figures.clockText = TimeOfDayHHMM();
  figures.printerOn = s.sysop.printerOn;
  figures.pageBell = s.sysop.pageBell;
  figures.callerAlarm = s.sysop.callerAlarm;
  return figures;
}

}  // namespace

StatusFigures UpdateStatusFigures(Door& door) {
  TimeBudget& time = door.session.time;
  const int64_t inDoor = MinutesInDoor(door, ClockMonotonicMs());
  // The minute of the day now, counted on from the door's start: past midnight it goes on
  // beyond 1439, so a call begun before midnight still counts its minutes.
  const int64_t now = time.doorStartMinute + inDoor;
  int64_t used = now - door.session.caller.callStartMinute;
  if (used < 0) used += kMinutesPerDay;
  time.minutesUsed = static_cast<int16_t>(std::clamp<int64_t>(used, INT16_MIN, INT16_MAX));
  const int remaining = RemainingAfter(door, inDoor);
  time.timeRemaining = static_cast<int16_t>(remaining < 1 ? 0 : std::min(remaining, 32767));
  // The sysops' monitors list the door by these (sent only when they changed).
  MonitorSetInfo({std::to_string(door.session.caller.nodeNumber), door.session.caller.userName,
                  std::to_string(time.timeRemaining) + " min", std::to_string(inDoor) + " min"});
  return FiguresOf(door);
}

int64_t TimeLimitDeadline(const Door& door, int64_t nowMs) {
  // The first minute of the door's time at which fewer than two minutes are left.
  const int64_t first =
      std::max<int64_t>(0, int64_t{door.session.caller.minutesLeft} - door.session.time.timeAdjust - 1);
  if (first > MinutesInDoor(door, nowMs) + kMinutesPerDay) return -1;
  const MinuteMark& start = door.session.time.doorStart;
  return start.monotonicMs + first * 60000 - int64_t{start.secondOfMinute} * 1000;
}

void StatusLine(Door& door) {
  const StatusFigures figures = UpdateStatusFigures(door);
  Input().helpLineShown = false;
  DrawStatusRows(figures);
}

void StatusHelp(Door& door) {
  InputState& input = Input();
  if (input.helpLineShown) {
    StatusLine(door);
    return;
  }
  input.helpLineShown = true;
  DrawHelpRows(FiguresOf(door));
}

void InstallStatusLine(Door& door) {
  OutputSetStatusSource([&door] {
    // A clear redraws the status line, which takes the place of a help line on show.
    Input().helpLineShown = false;
    return UpdateStatusFigures(door);
  });
}
