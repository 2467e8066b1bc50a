#include "dropfiles/tribbs.h"

#include <string>
#include <vector>

#include "dropfiles/door_session.h"
#include "dropfiles/drop_file_exists.h"
#include "dropfiles/line_table.h"

// TRIBBS.SYS: 18 lines. Unlike the other families its lines are taken as they stand; only the
// expert, ANSI, error-correcting and sysop lines are trimmed.
namespace {

constexpr int16_t kTag = 73;
constexpr size_t kLineCount = 18;

using S = DoorSession;
constexpr DropLine kLines[] = {
    {.line = 1, .number16 = &S::userRecordNumber},
    {.line = 2, .text = &S::userName},
    {.line = 3, .text = &S::userPassword},
    {.line = 4, .number32 = &S::securityLevel},
    {.line = 5, .text = &S::expertText},
    {.line = 7, .number16 = &S::minutesLeft, .written16 = &S::timeRemaining},
    {.line = 8, .text = &S::homePhone},
    {.line = 9, .text = &S::userCity},
    {.line = 10, .text = &S::birthDate},
    {.line = 11, .number16 = &S::nodeNumber},
    {.line = 12, .number16 = &S::comPort},
    {.line = 15, .text = &S::tribbsLine15},
    {.line = 17, .text = &S::dropBbsName},
    {.line = 18, .text = &S::sysopName},
};
// Lines 6 (ANSI), 13 (speed), 14 (locked speed) and 16 (error correcting) have rules of their own.

static_assert(LinesWithin(kLines, kLineCount));

}  // namespace

void ReadTribbsSys() {
  session.dropFileKind = kKindTribbsSys;
  dropFileExists(session.dropFilePath, kTag);
  DropLines lines = ReadFamilyLines(session.dropFilePath, kLineCount, false, kTag);

  ReadTableLines(kLines, lines, session);
  size_t space = session.userName.find(' ');
  if (space != std::string::npos) session.userFirstName = session.userName.substr(0, space);
  session.expertText = TrimBlanks(session.expertText);
  session.ansiDetected = TrimBlanks(lines[6]) == "Y" ? -1 : 0;
  session.baudText = lines[13] == "0" ? "LOCAL" : lines[13];
  session.lockedBaudText = lines[14] == "0" ? session.baudText : lines[14];
  session.errorCorrecting = TrimBlanks(lines[16]) == "Y" ? -1 : 0;
  session.sysopName = TrimBlanks(session.sysopName);

  session.screenOn = -1;
  CallStartNow(session);
  session.timesOn = 1;
  session.lastCallDate = "01-01-80";
}

void WriteTribbsSys() {
  const DoorSession& s = session;
  std::vector<std::string> out(kLineCount + 1);
  WriteTableLines(kLines, s, out);
  out[6] = s.ansiDetected == -1 ? "Y" : "N";
  out[13] = s.baudText == "LOCAL" ? "0" : s.baudText;
  out[14] = s.lockedBaudText == "LOCAL" ? "0" : s.lockedBaudText;
  out[16] = s.errorCorrecting == -1 ? "Y" : "N";
  WriteFamilyLines(s.dropFilePath, out, kLineCount);
}
