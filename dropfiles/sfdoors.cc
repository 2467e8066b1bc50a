#include "dropfiles/sfdoors.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dropfiles/line_table.h"

// SFDOORS.DAT: 33 lines (the last one optional), trimmed as read. The lines the door has no use
// for are carried, as texts or as numbers, and given back.
namespace {

constexpr size_t kLineCount = 33;

using F = CallerFacts;
using C = SfdoorsCarried;
constexpr DropLine<C> kLines[] = {
    {1, &F::userRecordNumber},
    {2, &F::userName},
    {3, &F::userPassword},
    {4, &F::userFirstName},
    {6, &F::comPort},
    {7, &F::minutesLeft, LineForm::TimeLeft},
    {8, &C::line8},
    {9, &C::line9},
    {10, &C::line10},  // also the ANSI flag
    {11, &F::securityLevel},
    {12, &F::uploads},
    {13, &F::downloads},
    {14, &C::line14},
    {15, &C::line15},
    {17, &C::line17},
    {18, &C::line18},
    {19, &C::line19},
    {20, &C::line20},
    {22, &C::line22},
    {23, &C::line23},
    {24, &F::nodeNumber},
    {25, &C::line25},
    {26, &F::filesToday},
    {27, &F::maxDailyDownloadK},
    {28, &F::todayDownloadK},
    {29, &F::totalUploadK},
    {30, &F::totalDownloadK},
    {31, &F::homePhone},
    {32, &F::userCity},
};
// Lines 5 (speed), 16, 21 (error correcting) and 33 (optional last line) have rules of their own.

static_assert(LinesWithin(kLines, kLineCount));

}  // namespace

SfdoorsCarried ReadSfdoorsDat(const std::string& path, Session& session) {
  CallerFacts& caller = session.caller;
  session.sysop.screenOn = true;
  std::string today = ClockDateText();  // MM-DD-YYYY
  caller.lastCallDate = today.substr(0, 6) + today.substr(today.size() - std::min<size_t>(2, today.size()));
  CallStartNow(caller);
  caller.timesOn = 1;
  RequireDropFile(path);
  DropLines lines = ReadDropLines(path, kLineCount, true);
  SfdoorsCarried carried;
  ReadTableLines(kLines, lines, session, carried);

  caller.baudText = Int32Value(lines[5]) == 0 ? "LOCAL" : lines[5];
  if (UpperCase(lines[10]) == "TRUE") {
    caller.ansiDetected = true;
    caller.ansiOn = true;
  }
  // The logon second gives the call start as the board shows it ("9:15", "1:1"), but the
  // minute of the call start stays the time of day.
  int32_t logon = carried.line15;
  caller.callStartText = std::to_string(logon / 3600) + ":" + std::to_string(logon % 3600 / 60);
  carried.line16 = ToInt32(NumericValue(lines[16]) * 60);
  if (UpperCase(lines[21]) == "TRUE") caller.errorCorrecting = true;
  if (!lines[33].empty()) caller.lastLineText = lines[33];
  return carried;
}

void WriteSfdoorsDat(const std::string& path, const Session& session, const SfdoorsCarried& carried) {
  const CallerFacts& caller = session.caller;
  std::vector<std::string> out(kLineCount + 1);
  WriteTableLines(kLines, session, carried, out);
  out[5] = caller.baudText == "LOCAL" ? "0" : caller.baudText;
  // Line 16 is held multiplied by 60; the board gets back the number it wrote, so a file read
  // and written back unchanged stays unchanged.
  out[16] = TrimmedNumber(ToInt32(carried.line16 / 60.0));
  out[21] = caller.errorCorrecting ? "TRUE" : "FALSE";
  out[33] = caller.lastLineText;
  WriteFamilyLines(path, out, caller.lastLineText.empty() ? 32 : 33);
}
