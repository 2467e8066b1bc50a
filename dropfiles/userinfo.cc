#include "dropfiles/userinfo.h"

#include <string>

#include "dropfiles/drop_paths.h"
#include "dropfiles/families.h"
#include "dropfiles/line_table.h"

// USERINFO.DAT: 19 lines, trimmed as read, of which eight replace what the DOOR.SYS beside it
// gave. USERINFO.DAT itself is never written back: that DOOR.SYS is.
namespace {

constexpr size_t kLineCount = 19;

using F = CallerFacts;
using C = std::monostate;
constexpr DropLine<C> kLines[] = {
    {1, &F::userName},    {2, &F::baudText},   {4, &F::ansiSupportedText},
    {8, &F::minutesLeft}, {15, &F::userAlias}, {19, &F::lastNewFilesDate},
};
// Lines 5 (error correcting) and 6 (logon time) have rules of their own.

static_assert(LinesWithin(kLines, kLineCount));

}  // namespace

std::string DoorSysBesideUserinfo(const std::string& path) { return PathBeside(path, "DOOR.SYS"); }

DoorSysCarried ReadUserinfoDat(const std::string& path, Session& session) {
  // Through the table, so that the DOOR.SYS failures carry the DOOR.SYS tag.
  Carried doorSys = ReadFamily(FamilyEntryOf(Family::DoorSys), DoorSysBesideUserinfo(path), session);
  RequireDropFile(path);
  DropLines lines = ReadDropLines(path, kLineCount, true);
  std::monostate nothing;
  ReadTableLines(kLines, lines, session, nothing);

  CallerFacts& caller = session.caller;
  caller.errorCorrecting = lines[5] == "Y";
  caller.callStartText = TrimBlanks(lines[6].substr(0, 5));
  caller.callStartMinute = CallStartMinuteOf(caller.callStartText);
  return std::get<DoorSysCarried>(doorSys);
}

void WriteUserinfoDat(const std::string& path, const Session& session, const DoorSysCarried& carried) {
  WriteFamily(FamilyEntryOf(Family::DoorSys), DoorSysBesideUserinfo(path), session, carried);
}
