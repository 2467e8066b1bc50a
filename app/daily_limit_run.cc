#include "app/daily_limit_run.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "app/ledger.h"
#include "dropfiles/door_session.h"
#include "interact/press_enter.h"
#include "output/display_text.h"
#include "output/screen_control.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "runtime/carrier_watch.h"
#include "runtime/error_trap.h"
#include "runtime/shutdown.h"
#include "runtime/startup.h"

namespace {

constexpr int16_t kNormal = 7, kBlack = 0;
constexpr int16_t kRed = 4, kGrey = 7, kYellow = 14;

// Line tags of the error log for the ledger's own problems, apart from the kit's.
constexpr int16_t kTagLock = 100, kTagReadLimit = 101, kTagReset = 102, kTagReadLedger = 103,
                  kTagWriteLedger = 104, kTagRefusalFlag = 105;
constexpr int16_t kProblemRow = 22;

// The credit lines inside the title box, 69 characters each between the frame bytes.
constexpr std::string_view kCredits[] = {
    "  Rations how often each caller may pass through this door in a day. ",
    "  Free software for Linux boards, written on a door kit of our own.  ",
    "     Ask your SysOp how many visits a day this board allows you.     ",
};
static_assert(kCredits[0].size() == 69 && kCredits[1].size() == 69 && kCredits[2].size() == 69);

void Show(std::string_view text, int16_t row, int16_t foreground = kNormal, int16_t background = kBlack,
          int16_t blink = 0, int16_t bell = 0, int16_t centre = 0) {
  DisplayText(text, foreground, background, blink, bell, row, 1, 0, centre, 0);
}

void PaintTitle() {
  const std::string rule(69, '\xCD');
  const std::string side = "  \xBA";
  Show("  \xC9" + rule + "\xBB", 1);
  Show(side + std::string(20, ' ') + "\xAE\xAE\xAE" + " ^QUOTAR^ Version 3.2 " + "\xAF\xAF\xAF" +
           std::string(23, ' ') + "\xBA",
       2);
  for (int16_t i = 0; i < 3; ++i) Show(side + std::string(kCredits[i]) + "\xBA", static_cast<int16_t>(3 + i));
  Show("  \xC8" + rule + "\xBC", 6);
}

// The limit as row 17 shows it: the sign position, then the limit file's digits (" 3", " 2.5",
// "-1"), so a limit that is not a whole number or has more than seven digits shows in full.
std::string LimitNumberText(float limit) { return (limit < 0 ? "" : " ") + LimitText(limit); }

// A missing, unreadable or malformed file stops the decision: both screens say what failed, the
// error log gets a line in the error trap's form, and no file is touched. The run then goes on
// to the continue prompt and the quiet shutdown like every other path.
void ReportLedgerProblem(const DoorFailure& failure, int16_t tag, std::string_view what) {
  try {
    FileAppend(kErrorLog, ErrorLogLine(failure.number, tag));
  } catch (const DoorFailure&) {
    // The screens still tell the sysop; a log that cannot be written must not end the door.
  }
  Show("^QUOTAR^ cannot " + std::string(what) + ": " + ErrorMessage(failure.number), kProblemRow, kYellow);
}

template <typename Step>
bool LedgerStep(int16_t tag, std::string_view what, Step&& step) {
  CarrierWatchPoll();
  try {
    step();
    return true;
  } catch (const DoorFailure& failure) {
    ReportLedgerProblem(failure, tag, what);
    return false;
  }
}

// A huge limit must not carry a count past the 32-bit range.
void CountOneMore(LedgerRecord& record) {
  if (record.count < std::numeric_limits<int32_t>::max()) ++record.count;
}

void AdmitNewCaller(float limit) {
  Show("^QUOTAR^ reports you may open this door " + LimitNumberText(limit) + " time(s) today.", 17);
  Ledger ledger;
  if (!LedgerStep(kTagReadLedger, "read quotar.dat", [&] { ledger = ReadLedger(); })) return;
  if (const int position = FindCaller(ledger, session.userName); position != 0) {
    LedgerRecord& record = ledger.records[position - 1];
    CountOneMore(record);
    record.date = ClockDateText();
  } else {
    if (!LedgerStep(kTagReadLedger, "read quotar.dat", [&] { ledger = ReadLedger(); })) return;
    ledger.records.push_back(LedgerRecord{LedgerName(session.userName), ClockDateText(), 1});
    ledger.recordCount += 1;
  }
  if (!LedgerStep(kTagWriteLedger, "write quotar.dat", [&] { WriteLedger(ledger); })) return;
  Show("Opening new record for......" + session.userName, 18);
}

void AdmitKnownCaller(Ledger& ledger, int position) {
  Show("Updating your user record........", 19);
  CountOneMore(ledger.records[position - 1]);
  LedgerStep(kTagWriteLedger, "write quotar.dat", [&] { WriteLedger(ledger); });
}

void RefuseCaller() {
  Show("^QUOTAR^ reports that you have no more access to this door", 20, kRed, kGrey, 1, 1, 1);
  Show("until tomorrow! Returning to SYSTEM...", 21, kRed, kGrey, 1, 1, 1);
  LedgerStep(kTagRefusalFlag, "write day.lim", [] { WriteRefusalFlag(); });
}

// From the limit-file read to the last write the runs of all nodes take turns on the lock, so
// no count is lost and nobody passes more often than the limit. The lock is gone before the
// continue prompt waits for the caller.
void DecideAndRecord() {
  std::optional<FileLock> lock;
  if (!LedgerStep(kTagLock, "lock quotar.lck", [&] { lock.emplace(kLedgerLockFile); })) return;
  float limit = 0;
  std::string ledgerDate;
  if (!LedgerStep(kTagReadLimit, "read quotar.sys", [&] { ReadLimitFile(limit, ledgerDate); })) return;
  if (ledgerDate != ClockDateText() &&
      !LedgerStep(kTagReset, "reset the day's files", [&] { NewDayReset(limit); }))
    return;
  Ledger ledger;
  if (!LedgerStep(kTagReadLedger, "read quotar.dat", [&] { ledger = ReadLedger(); })) return;
  const int position = FindCaller(ledger, session.userName);
  if (position == 0)
    AdmitNewCaller(limit);
  else if (static_cast<double>(ledger.records[position - 1].count) < static_cast<double>(limit))
    AdmitKnownCaller(ledger, position);
  else
    RefuseCaller();
}

}  // namespace

[[noreturn]] void DailyLimitRun() {
  session.programName = "Quotar!";
  session.programVersion = " v3.20";
  session.inactivityTimeoutSeconds = 240;
  StartUp();
  CloseConfigFile();
  session.ansiOn = -1;
  session.ansiDetected = -1;
  ClearScreen(0);
  PaintTitle();
  Show("Opening user record......", 16);
  DecideAndRecord();
  PressEnter();
  ClearScreen(0);
  ShutDown("N");
}
