#include "dropfiles/sfdoors.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dropfiles/door_session.h"
#include "dropfiles/drop_file_exists.h"
#include "dropfiles/line_table.h"

// SFDOORS.DAT: 33 lines (the last one optional), trimmed as read. The lines the door has no use
// for are kept, as text or as numbers, and given back.
namespace {

constexpr int16_t kTag = 120;
constexpr size_t kLineCount = 33;

using S = DoorSession;
constexpr DropLine kLines[] = {
    {.line = 1, .number16 = &S::userRecordNumber},
    {.line = 2, .text = &S::userName},
    {.line = 3, .text = &S::userPassword},
    {.line = 4, .text = &S::userFirstName},
    {.line = 6, .number16 = &S::comPort},
    {.line = 7, .number16 = &S::minutesLeft, .written16 = &S::timeRemaining},
    {.line = 8, .number32 = &S::sfdoorsLine8},
    {.line = 11, .number32 = &S::securityLevel},
    {.line = 12, .number32 = &S::uploads},
    {.line = 13, .number32 = &S::downloads},
    {.line = 14, .number16 = &S::sfdoorsLine14},
    {.line = 15, .number32 = &S::sfdoorsLine15},
    {.line = 24, .number16 = &S::nodeNumber},
    {.line = 25, .number32 = &S::sfdoorsLine25},
    {.line = 26, .number32 = &S::filesToday},
    {.line = 27, .number32 = &S::maxDailyDownloadK},
    {.line = 28, .number32 = &S::todayDownloadK},
    {.line = 29, .number32 = &S::totalUploadK},
    {.line = 30, .number32 = &S::totalDownloadK},
    {.line = 31, .text = &S::homePhone},
    {.line = 32, .text = &S::userCity},
};
// Given back as read; line 10 (ANSI) is also looked at.
constexpr int kKeptLines[] = {9, 10, 17, 18, 19, 20, 22, 23};
// Lines 5 (speed), 16, 21 (error correcting) and 33 (optional last line) have rules of their own.

static_assert(LinesWithin(kLines, kLineCount));
// Kept lines index the session's array by their line number.
static_assert(std::ranges::all_of(kKeptLines, [](int n) { return n >= 1 && n <= int(kLineCount); }) &&
              kLineCount < std::tuple_size_v<decltype(DoorSession::sfdoorsLines)>);

}  // namespace

void ReadSfdoorsDat() {
  session.dropFileKind = kKindSfdoorsDat;
  session.screenOn = -1;
  std::string today = ClockDateText();  // MM-DD-YYYY
  session.lastCallDate = today.substr(0, 6) + today.substr(today.size() - std::min<size_t>(2, today.size()));
  CallStartNow(session);
  session.timesOn = 1;
  dropFileExists(session.dropFilePath, kTag);
  DropLines lines = ReadFamilyLines(session.dropFilePath, kLineCount, true, kTag);

  ReadTableLines(kLines, lines, session);
  for (int n : kKeptLines) session.sfdoorsLines[n] = lines[n];

  session.baudText = Int32Value(lines[5]) == 0 ? "LOCAL" : lines[5];
  if (UpperCase(lines[10]) == "TRUE") {
    session.ansiDetected = -1;
    session.ansiOn = -1;
  }
  // The logon second gives the call start as the board shows it ("9:15", "1:1"), but the
  // minute of the call start stays the time of day.
  int32_t logon = session.sfdoorsLine15;
  session.callStartText = std::to_string(logon / 3600) + ":" + std::to_string(logon % 3600 / 60);
  session.sfdoorsLine16 = ToInt32(NumericValue(lines[16]) * 60);
  if (UpperCase(lines[21]) == "TRUE") session.errorCorrecting = 1;
  if (!lines[33].empty()) session.lastLineText = lines[33];
}

void WriteSfdoorsDat() {
  const DoorSession& s = session;
  std::vector<std::string> out(kLineCount + 1);
  WriteTableLines(kLines, s, out);
  for (int n : kKeptLines) out[n] = s.sfdoorsLines[n];
  out[5] = s.baudText == "LOCAL" ? "0" : s.baudText;
  // Line 16 is held multiplied by 60; the board gets back the number it wrote, so a file read
  // and written back unchanged stays unchanged.
  out[16] = TrimmedNumber(ToInt32(s.sfdoorsLine16 / 60.0));
  out[21] = s.errorCorrecting == 1 ? "TRUE" : "FALSE";
  out[33] = s.lastLineText;
  WriteFamilyLines(s.dropFilePath, out, s.lastLineText.empty() ? 32 : 33);
}
