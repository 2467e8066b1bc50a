#include "dropfiles/door32_sys.h"

#include <string>

#include "dropfiles/line_table.h"

// DOOR32.SYS: 11 lines, trimmed as read; lines past the eleventh are not looked at, and a
// short file leaves the missing lines empty.
namespace {

constexpr size_t kLineCount = 11;

using F = CallerFacts;
using C = Door32Carried;
constexpr DropLine<C> kLines[] = {
    {1, &C::commType},         {2, &C::handle},        {3, &F::baudText},
    {4, &F::dropBbsName},                          // the board's name and version
    {5, &F::userRecordNumber}, {6, &F::userName},  // the real name: the ledger's key, as for DOOR.SYS
    {7, &F::userAlias},        {8, &F::securityLevel}, {9, &F::minutesLeft},
    {10, &F::graphicsText},  // the emulation: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 max graphics
    {11, &F::nodeNumber},
};

static_assert(LinesWithin(kLines, kLineCount));

}  // namespace

Door32Carried ReadDoor32Sys(const std::string& path, Session& session) {
  RequireDropFile(path);
  DropLines lines = ReadDropLines(path, kLineCount, true);
  Door32Carried carried;
  carried.handle = -1;
  ReadTableLines(kLines, lines, session, carried);
  if (lines[2].empty()) carried.handle = -1;

  CallerFacts& caller = session.caller;
  caller.lockedBaudText = caller.baudText;
  // The file names no port: the caller's line is COM1's unless the handle is the line itself.
  // Comm type 0 is no local session: boards write it for a caller they give the door on standard
  // input/output (Synchronet, WWIV), so it means only that there is no handle to use.
  caller.comPort = 1;
  // Every emulation past plain text takes the colour sequences (Avatar and RIP terminals as well).
  caller.ansiOn = Int16Value(caller.graphicsText) >= 1;
  if (caller.nodeNumber < 1) caller.nodeNumber = 1;
  session.sysop.screenOn = true;
  // No call start or count of calls: the time of day and 1, as for the other families without them.
  CallStartNow(caller);
  caller.timesOn = 1;
  return carried;
}
