#include "dropfiles/chain_txt.h"

#include <string>

#include "dropfiles/door_session.h"
#include "dropfiles/drop_file_exists.h"
#include "dropfiles/line_table.h"

// CHAIN.TXT: the first 29 lines, trimmed. Never written back, so nothing is kept for a writer.
// Some boards right-align its numbers and give them decimals ("    2700.00" seconds).
namespace {

constexpr int16_t kTag = 130;
constexpr size_t kLineCount = 29;

using S = DoorSession;
constexpr DropLine kLines[] = {
    {.line = 1, .number16 = &S::userRecordNumber},
    {.line = 2, .text = &S::userAlias},
    {.line = 3, .text = &S::userName},
    {.line = 8, .text = &S::lastCallDate},  // as the board wrote it, not normalised
    {.line = 10, .number16 = &S::pageLength},
    {.line = 11, .number32 = &S::securityLevel},
    {.line = 21, .number16 = &S::comPort},
    {.line = 22, .text = &S::dropBbsName},
    {.line = 26, .number32 = &S::totalUploadK},
    {.line = 27, .number32 = &S::uploads},
    {.line = 28, .number32 = &S::totalDownloadK},
    {.line = 29, .number32 = &S::downloads},
};
// Lines 14 (ANSI), 16 (seconds left), 20 (speed) and 25 (seconds on) have rules of their own.

// Whole minutes of a line of seconds, truncated toward zero.
int16_t MinutesOfSeconds(const std::string& line) { return ToInt16(Int32Value(line) / 60); }

static_assert(LinesWithin(kLines, kLineCount));

}  // namespace

void ReadChainTxt() {
  session.dropFileKind = kKindChainTxt;
  dropFileExists(session.dropFilePath, kTag);
  DropLines lines = ReadFamilyLines(session.dropFilePath, kLineCount, true, kTag);

  ReadTableLines(kLines, lines, session);
  if (lines[14].find('1') != std::string::npos) session.ansiOn = -1;
  session.minutesLeft = MinutesOfSeconds(lines[16]);
  // A board's own keyboard shows as "KB" in the speed line.
  session.baudText = lines[20].find("KB") != std::string::npos ? "LOCAL" : lines[20];
  session.minutesUsed = MinutesOfSeconds(lines[25]);

  session.screenOn = -1;
  session.nodeNumber = 1;
  // The file has no call start or count of calls: the time of day and 1, as for the other
  // families without them, so the status line shows sensible figures.
  CallStartNow(session);
  session.timesOn = 1;
}
