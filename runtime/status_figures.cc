#include "runtime/status_figures.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/monitor_server.h"
#include "runtime/door_clock.h"

namespace {

constexpr int kMinutesPerDay = 1440;

bool PcboardFamily(const Door& door) { return FamilyEntryOf(door.drop.family).sysopExitFlag; }

}  // namespace

StatusFigures StatusFiguresOf(const Door& door) {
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
  figures.labels = s.texts.statusRows;
  return figures;
}

StatusFigures HandStatusFigures(Door& door) {
  TimeBudget& time = door.session.time;
  // The minutes of the door's time: clock minutes begun since the door started, counted on the
  // monotonic clock, so that a step of the wall clock neither ends a visit nor takes time from it.
  const int64_t inDoor = MinutesCrossed(time.doorStart, ClockMonotonicMs());
  // The minute of the day now, counted on from the door's start: past midnight it goes on
  // beyond 1439, so a call begun before midnight still counts its minutes.
  const int64_t now = time.doorStartMinute + inDoor;
  int64_t used = now - door.session.caller.callStartMinute;
  if (used < 0) used += kMinutesPerDay;
  time.minutesUsed = static_cast<int16_t>(std::clamp<int64_t>(used, INT16_MIN, INT16_MAX));
  const int64_t remaining = int64_t{door.session.caller.minutesLeft} - time.timeAdjust - inDoor;
  time.timeRemaining = static_cast<int16_t>(std::clamp<int64_t>(remaining, 0, 32767));
  // The sysops' monitors list the door by these (sent only when they changed).
  MonitorSetInfo({std::to_string(door.session.caller.nodeNumber), door.session.caller.userName,
                  std::to_string(time.timeRemaining) + " min", std::to_string(inDoor) + " min"});
  StatusFigures figures = StatusFiguresOf(door);
  OutputSetStatusFigures(door, figures);
  ConsoleSetDisplayOffMark(door.session.texts.statusRows.displayOff);  // the body may have changed it
  return figures;
}
