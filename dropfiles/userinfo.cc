#include "dropfiles/userinfo.h"

#include <string>

#include "dropfiles/door_session.h"
#include "dropfiles/drop_file_exists.h"
#include "dropfiles/line_table.h"

// USERINFO.DAT: 19 lines, trimmed as read, of which eight replace what the DOOR.SYS beside it
// gave. Nothing is written back here: the shutdown rewrites that DOOR.SYS.
namespace {

constexpr int16_t kTag = 75;
constexpr size_t kLineCount = 19;

using S = DoorSession;
constexpr DropLine kLines[] = {
    {.line = 1, .text = &S::userName},
    {.line = 2, .text = &S::baudText},
    {.line = 4, .text = &S::ansiSupportedText},
    {.line = 8, .number16 = &S::minutesLeft},
    {.line = 15, .text = &S::userAlias},
    {.line = 19, .text = &S::lastNewFilesDate},
};
// Lines 5 (error correcting) and 6 (logon time) have rules of their own.

static_assert(LinesWithin(kLines, kLineCount));

}  // namespace

void ReadUserinfoDat() {
  session.dropFileKind = kKindUserinfoDat;
  dropFileExists(session.dropFilePath, kTag);
  DropLines lines = ReadFamilyLines(session.dropFilePath, kLineCount, true, kTag);

  ReadTableLines(kLines, lines, session);
  session.errorCorrecting = lines[5] == "Y" ? 1 : 0;
  session.callStartText = TrimBlanks(lines[6].substr(0, 5));
  session.callStartMinute = CallStartMinuteOf(session.callStartText);
}
