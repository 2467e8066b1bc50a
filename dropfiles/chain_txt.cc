#include "dropfiles/chain_txt.h"

#include <string>

#include "dropfiles/line_table.h"

// CHAIN.TXT: the first 29 lines, trimmed. Never written back, so nothing is carried for a writer.
// Some boards right-align its numbers and give them decimals ("    2700.00" seconds).
namespace {

constexpr size_t kLineCount = 29;

using F = CallerFacts;
using C = std::monostate;
constexpr DropLine<C> kLines[] = {
    {1, &F::userRecordNumber}, {2, &F::userAlias},      {3, &F::userName},
    {8, &F::lastCallDate},  // as the board wrote it, not normalised
    {10, &F::pageLength},      {11, &F::securityLevel}, {21, &F::comPort},
    {22, &F::dropBbsName},     {26, &F::totalUploadK},  {27, &F::uploads},
    {28, &F::totalDownloadK},  {29, &F::downloads},
};
// Lines 14 (ANSI), 16 (seconds left), 20 (speed) and 25 (seconds on) have rules of their own.

// Whole minutes of a line of seconds, truncated toward zero.
int16_t MinutesOfSeconds(const std::string& line) { return ToInt16(Int32Value(line) / 60); }

static_assert(LinesWithin(kLines, kLineCount));

}  // namespace

void ReadChainTxt(const std::string& path, Session& session) {
  RequireDropFile(path);
  DropLines lines = ReadDropLines(path, kLineCount, true);
  std::monostate nothing;
  ReadTableLines(kLines, lines, session, nothing);

  CallerFacts& caller = session.caller;
  if (lines[14].find('1') != std::string::npos) caller.ansiOn = true;
  caller.minutesLeft = MinutesOfSeconds(lines[16]);
  // A board's own keyboard shows as "KB" in the speed line.
  caller.baudText = lines[20].find("KB") != std::string::npos ? "LOCAL" : lines[20];
  caller.minutesUsed = MinutesOfSeconds(lines[25]);

  session.sysop.screenOn = true;
  caller.nodeNumber = 1;
  // The file has no call start or count of calls: the time of day and 1, as for the other
  // families without them, so the status line shows sensible figures.
  CallStartNow(caller);
  caller.timesOn = 1;
}
