#include "dropfiles/dorinfo.h"

#include <string>
#include <vector>

#include "dropfiles/drop_paths.h"
#include "dropfiles/line_table.h"

// DORINFOx.DEF: 13 lines, the x of the name being the node (DorinfoNodeOf). Lines are trimmed as read; lines 11
// and 12 are written back untrimmed (a blank before the number), as the boards write them.
namespace {

constexpr size_t kLineCount = 13;

using F = CallerFacts;
using C = DorinfoCarried;
constexpr DropLine<C> kLines[] = {
    {1, &F::dropBbsName},  // written back trimmed
    {2, &C::sysopFirstNameText},
    {3, &C::sysopLastNameText},
    {4, &F::comPortText},  // the port is derived below
    {5, &C::connectLineText},
    {6, &F::recordLockingText},
    {7, &F::userFirstName},
    {8, &F::userLastName},
    {9, &F::userCity},
    {10, &F::graphicsText},
    {11, &F::securityLevel, LineForm::Plain, true},
    {12, &F::minutesLeft, LineForm::TimeLeft, true},
    {13, &F::lastLineText},  // written back only when there is one
};

static_assert(LinesWithin(kLines, kLineCount));

}  // namespace

// The suffix is the node: a digit 1 to 9 itself, the letters A to F (either case) nodes 10 to 15,
// and "10" node 16, as Synchronet names the files past node 9. Anything else (0, another letter,
// a longer suffix) gives node 1 rather than a guess.
int16_t DorinfoNodeOf(std::string_view path) {
  const std::string name = UpperCase(FileNameOf(path));
  constexpr std::string_view kStem = "DORINFO";
  size_t at = name.find(kStem);
  if (at == std::string_view::npos) return 1;
  std::string_view suffix = std::string_view(name).substr(at + kStem.size());
  suffix = suffix.substr(0, suffix.find('.'));
  if (suffix == "10") return 16;
  if (suffix.size() != 1) return 1;
  const char c = suffix.front();
  if (c >= '1' && c <= '9') return static_cast<int16_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int16_t>(c - 'A' + 10);
  return 1;
}

DorinfoCarried ReadDorinfoDef(const std::string& path, Session& session) {
  RequireDropFile(path);
  DropLines lines = ReadDropLines(path, kLineCount, true);
  DorinfoCarried carried;
  ReadTableLines(kLines, lines, session, carried);

  CallerFacts& caller = session.caller;
  size_t space = carried.connectLineText.find(' ');
  if (space != std::string::npos) caller.baudText = carried.connectLineText.substr(0, space);
  caller.userName = caller.userFirstName + " " + caller.userLastName;
  caller.ansiOn = caller.graphicsText != "0";

  // The port rule runs after the speed line: COM0 is a local caller; any text other than COM1 to
  // COM4 still means port 1 and leaves the speed as line 5 gave it.
  const std::string& port = caller.comPortText;
  caller.comPort = 1;
  if (port == "COM0") caller.baudText = "LOCAL";
  else if (port.size() == 4 && port.starts_with("COM") && port[3] >= '1' && port[3] <= '4')
    caller.comPort = static_cast<int16_t>(port[3] - '0');

  caller.nodeNumber = DorinfoNodeOf(path);
  session.sysop.screenOn = true;
  caller.lockedBaudText = caller.baudText;
  CallStartNow(caller);
  caller.timesOn = 1;
  caller.lastCallDate = "01-01-80";
  return carried;
}

void WriteDorinfoDef(const std::string& path, const Session& session, const DorinfoCarried& carried) {
  const CallerFacts& caller = session.caller;
  std::vector<std::string> out(kLineCount + 1);
  WriteTableLines(kLines, session, carried, out);
  out[1] = TrimBlanks(caller.dropBbsName);
  out[4] = caller.localMode ? "COM0" : caller.comPortText;
  WriteFamilyLines(path, out, caller.lastLineText.empty() ? 12 : 13);
}
