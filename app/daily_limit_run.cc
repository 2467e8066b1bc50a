#include "app/daily_limit_run.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "app/ledger.h"
#include "interact/press_enter.h"
#include "interact/status_line.h"
#include "output/display_text.h"
#include "output/output_state.h"
#include "output/screen_control.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "runtime/carrier_watch.h"
#include "runtime/door.h"
#include "runtime/error_trap.h"

namespace {

constexpr int16_t kRed = 4, kGrey = 7, kYellow = 14;
constexpr int16_t kProblemRow = 22;

// The credit lines inside the title box, 69 characters each between the frame bytes.
constexpr std::string_view kCredits[] = {
    "  Rations how often each caller may pass through this door in a day. ",
    "  Free software for Linux boards, written on a door kit of our own.  ",
    "     Ask your SysOp how many visits a day this board allows you.     ",
};
static_assert(kCredits[0].size() == 69 && kCredits[1].size() == 69 && kCredits[2].size() == 69);

void Show(Door& door, std::string_view text, int16_t row, const TextStyle& style = {}, bool centre = false) {
  DisplayText(door, text, style, Placement{.row = row, .column = 1, .centre = centre});
}

void PaintTitle(Door& door) {
  const std::string rule(69, '\xCD');
  const std::string side = "  \xBA";
  Show(door, "  \xC9" + rule + "\xBB", 1);
  Show(door,
       side + std::string(20, ' ') + "\xAE\xAE\xAE" + " ^QUOTAR^ Version 3.2 " + "\xAF\xAF\xAF" + std::string(23, ' ') +
           "\xBA",
       2);
  for (int16_t i = 0; i < 3; ++i) Show(door, side + std::string(kCredits[i]) + "\xBA", static_cast<int16_t>(3 + i));
  Show(door, "  \xC8" + rule + "\xBC", 6);
}

// The limit as row 17 shows it: the sign position, then the limit file's digits (" 3", " 2.5",
// "-1"), so a limit that is not a whole number or has more than seven digits shows in full.
std::string LimitNumberText(float limit) { return (limit < 0 ? "" : " ") + LimitText(limit); }

// A missing, unreadable or malformed file stops the decision: both screens say what failed, the
// error log gets a line in the error trap's form, and no file is touched. The run then goes on
// to the continue prompt and the quiet shutdown like every other path.
// What the sysop changes so that every node sees the last rewrite of the door's folder.
std::string CurrentViewAdvice(const std::string& fileSystem) {
  if (fileSystem.starts_with("fuse.glusterfs") || fileSystem == "fuse")
    return "for GlusterFS turn the volume's performance caches off (quick-read, io-cache, stat-prefetch, "
           "read-ahead, readdir-ahead, open-behind, write-behind) and mount with attribute-timeout=0, "
           "entry-timeout=0 and fopen-keep-cache=off";
  if (fileSystem.starts_with("nfs")) return "for NFS mount without nocto and with lookupcache=positive (or actimeo=0)";
  return "use a file system that shares locks between its clients and shows a rename to the next open "
         "under the lock (NFS, or GlusterFS with its caches off)";
}

// A view of the ledger that may be stale decides nothing: the visit is not counted, the caller
// passes nowhere, and both screens and the log say why and what to change.
void ReportNotCurrent(Door& door, const LedgerProblem& problem) {
  const std::string fileSystem = FileSystemName(".");
  try {
    FileAppend(kErrorLog, NoticeLogLine(problem.detail + ": nothing was decided and the visit not counted; " +
                                        CurrentViewAdvice(fileSystem) +
                                        "; a file put back by hand is taken once it is newer than the "
                                        "door's last rewrite, or once quotar.lck is emptied in place "
                                        "(: > quotar.lck)"));
  } catch (const DoorFailure&) {
  }
  const TextStyle yellow{.foreground = kYellow};
  // Above the problem row, which the continue prompt's row 23 would otherwise scroll away.
  Show(door, "^QUOTAR^ cannot be sure it sees today's ledger: this visit is not counted.",
       static_cast<int16_t>(kProblemRow - 1), yellow);
  Show(door, "The door's folder is on " + fileSystem + ": the SysOp must turn its caches off.", kProblemRow, yellow);
}

void ReportLedgerProblem(Door& door, const LedgerProblem& problem) {
  try {
    FileAppend(kErrorLog, ErrorLogLine(problem.error, problem.tag));
  } catch (const DoorFailure&) {
    // The screens still tell the sysop; a log that cannot be written must not end the door.
  }
  if (problem.error == DoorError::NotCurrent) return ReportNotCurrent(door, problem);
  // Busy: another node kept the lock past the wait; the caller may simply try again.
  const std::string reason = problem.busy ? "Ledger busy" : ErrorMessage(problem.error);
  Show(door, "^QUOTAR^ cannot " + std::string(problem.what) + ": " + reason, kProblemRow,
       TextStyle{.foreground = kYellow});
}

// From the limit-file read to the last write the runs of all nodes take turns on the lock, so
// no count is lost and nobody passes more often than the limit. The screens follow once the lock
// is gone, so no node waits on this caller's line.
void RecordThePass(Door& door, int64_t lockWaitMs) {
  const DayDecision decision = DecideAndRecord(
      door.session.caller.userName, [&door] { CarrierWatchPoll(door); }, lockWaitMs);
  if (!decision.lockNotShared.empty()) LogNoticeOnce(decision.lockNotShared);
  if (decision.interrupted) {
    // The board's hang-up or termination came during the wait: it ends the door as at any step.
    CarrierWatchPoll(door);
    ShutDown(door, Farewell::No);
  }
  const TextStyle refusal{.foreground = kRed, .background = kGrey, .blink = true, .bell = true};
  switch (decision.verdict) {
    case Verdict::Undecided: break;
    case Verdict::NewCaller:
      Show(door, "^QUOTAR^ reports you may open this door " + LimitNumberText(decision.limit) + " time(s) today.", 17);
      break;
    case Verdict::KnownCaller: Show(door, "Updating your user record........", 19); break;
    case Verdict::Refused:
      Show(door, "^QUOTAR^ reports that you have no more access to this door", 20, refusal, true);
      Show(door, "until tomorrow! Returning to SYSTEM...", 21, refusal, true);
      break;
  }
  if (decision.problem) {
    ReportLedgerProblem(door, *decision.problem);
  } else if (decision.verdict == Verdict::NewCaller) {
    Show(door, "Opening new record for......" + door.session.caller.userName, 18);
  }
}

}  // namespace

DoorProgram DailyLimitProgram() {
  return DoorProgram{.name = "Quotar!", .version = " v3.20", .inactivityTimeoutSeconds = 240};
}

void DailyLimitVisit(Door& door, int64_t lockWaitMs) {
  // The title box and the verdicts are drawn in colour and placed by row for every caller.
  door.session.caller.ansiOn = true;
  door.session.caller.ansiDetected = true;
  ClearScreen(door, 0);
  PaintTitle(door);
  Show(door, "Opening user record......", 16);
  RecordThePass(door, lockWaitMs);
  PressEnter(door);
  UpdateStatusFigures(door);  // the last clear's status line, and the write-back's time
  ClearScreen(door, 0);
}

[[noreturn]] void DailyLimitRun(int64_t lockWaitMs) {
  DoorRun(DailyLimitProgram(), [lockWaitMs](Door& door) { DailyLimitVisit(door, lockWaitMs); });
}
