/*
 * Loads an 18-line text drop file into the session and later rebuilds the file from it. One table
 * ties most line numbers to fields and serves both directions, so a row added there is read and
 * written alike. Lines that need translating are handled after the table pass, and the reader's
 * and writer's translations must stay matched. The one line with no place in the session travels
 * in the carried struct.
 */
#include "dropfiles/tribbs.h"

#include <string>
#include <vector>

#include "dropfiles/line_table.h"

// TRIBBS.SYS: 18 lines. Unlike the other families its lines are taken as they stand; only the
// expert, ANSI, error-correcting and sysop lines are trimmed.
namespace {

constexpr size_t kLineCount = 18;

using F = CallerFacts;
using C = TribbsCarried;
constexpr DropLine<C> kLines[] = {
    {1, &F::userRecordNumber}, {2, &F::userName},
    {3, &F::userPassword},     {4, &F::securityLevel},
    {5, &F::expertText},       {7, &F::minutesLeft, LineForm::TimeLeft},
    {8, &F::homePhone},        {9, &F::userCity},
    {10, &F::birthDate},       {11, &F::nodeNumber},
    {12, &F::comPort},         {15, &C::line15},
    {17, &F::dropBbsName},     {18, &DoorConfig::sysopName},
};
// Lines 6 (ANSI), 13 (speed), 14 (locked speed) and 16 (error correcting) have rules of their own.

static_assert(LinesWithin(kLines, kLineCount));

}  // namespace

TribbsCarried ReadTribbsSys(const std::string& path, Session& session) {
  RequireDropFile(path);
  DropLines lines = ReadDropLines(path, kLineCount, false);
  TribbsCarried carried;
  ReadTableLines(kLines, lines, session, carried);

  CallerFacts& caller = session.caller;
  // "JOHN SMITH" gives "JOHN"; a name without a space leaves userFirstName as the session had it.
  size_t space = caller.userName.find(' ');
  if (space != std::string::npos) caller.userFirstName = caller.userName.substr(0, space);
  caller.expertText = TrimBlanks(caller.expertText);
  caller.ansiDetected = TrimBlanks(lines[6]) == "Y";
  caller.baudText = lines[13] == "0" ? "LOCAL" : lines[13];
  caller.lockedBaudText = lines[14] == "0" ? caller.baudText : lines[14];
  caller.errorCorrecting = TrimBlanks(lines[16]) == "Y";
  session.config.sysopName = TrimBlanks(session.config.sysopName);

  session.sysop.screenOn = true;
  CallStartNow(caller);
  caller.timesOn = 1;
  caller.lastCallDate = "01-01-80";
  return carried;
}

void WriteTribbsSys(const std::string& path, const Session& session, const TribbsCarried& carried) {
  const CallerFacts& caller = session.caller;
  // One slot more than the lines, so that a line's number is its index.
  std::vector<std::string> out(kLineCount + 1);
  WriteTableLines(kLines, session, carried, out);
  out[6] = caller.ansiDetected ? "Y" : "N";
  out[13] = caller.baudText == "LOCAL" ? "0" : caller.baudText;
  out[14] = caller.lockedBaudText == "LOCAL" ? "0" : caller.lockedBaudText;
  out[16] = caller.errorCorrecting ? "Y" : "N";
  WriteFamilyLines(path, out, kLineCount);
}
