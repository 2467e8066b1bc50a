#include "dropfiles/dorinfo.h"

#include <string>
#include <vector>

#include "dropfiles/door_session.h"
#include "dropfiles/drop_file_exists.h"
#include "dropfiles/line_table.h"

// DORINFOx.DEF: 13 lines, the x of the name being the node. Lines are trimmed as read; lines 11
// and 12 are written back untrimmed (a blank before the number), as the boards write them.
namespace {

constexpr int16_t kTag = 40;
constexpr size_t kLineCount = 13;

using S = DoorSession;
constexpr DropLine kLines[] = {
    {.line = 2, .text = &S::sysopFirstNameText},
    {.line = 3, .text = &S::sysopLastNameText},
    {.line = 5, .text = &S::connectLineText},
    {.line = 6, .text = &S::recordLockingText},
    {.line = 7, .text = &S::userFirstName},
    {.line = 8, .text = &S::userLastName},
    {.line = 9, .text = &S::userCity},
    {.line = 10, .text = &S::graphicsText},
    {.line = 11, .number32 = &S::securityLevel, .untrimmed = true},
    {.line = 12, .number16 = &S::minutesLeft, .written16 = &S::timeRemaining, .untrimmed = true},
};
// Line 1 (board name), 4 (port) and 13 (optional last line) have rules of their own.

// The node is the x of DORINFOx.DEF: the 8th of the last 12 characters of the path. A path
// shorter than that has no such character, and the node is 1.
int16_t NodeFromPath(const std::string& path) {
  std::string tail = path.size() > 12 ? path.substr(path.size() - 12) : path;
  int16_t node = tail.size() >= 8 ? Int16Value(tail.substr(7, 1)) : 0;
  return node < 1 ? 1 : node;
}

static_assert(LinesWithin(kLines, kLineCount));

}  // namespace

void ReadDorinfoDef() {
  session.dropFileKind = kKindDorinfoDef;
  dropFileExists(session.dropFilePath, kTag);
  DropLines lines = ReadFamilyLines(session.dropFilePath, kLineCount, true, kTag);

  session.dropBbsName = lines[1];
  session.comPortText = lines[4];
  ReadTableLines(kLines, lines, session);
  size_t space = session.connectLineText.find(' ');
  if (space != std::string::npos) session.baudText = session.connectLineText.substr(0, space);
  session.userName = session.userFirstName + " " + session.userLastName;
  session.ansiOn = session.graphicsText == "0" ? 0 : -1;
  session.lastLineText = lines[13];

  // The port rule runs after the speed line: COM0 is a local caller; any text other than COM1 to
  // COM4 still means port 1 and leaves the speed as line 5 gave it.
  const std::string& port = session.comPortText;
  session.comPort = 1;
  if (port == "COM0") session.baudText = "LOCAL";
  else if (port.size() == 4 && port.starts_with("COM") && port[3] >= '1' && port[3] <= '4')
    session.comPort = static_cast<int16_t>(port[3] - '0');

  session.nodeNumber = NodeFromPath(session.dropFilePath);
  session.screenOn = -1;
  session.lockedBaudText = session.baudText;
  CallStartNow(session);
  session.timesOn = 1;
  session.lastCallDate = "01-01-80";
}

void WriteDorinfoDef() {
  const DoorSession& s = session;
  std::vector<std::string> out(kLineCount + 1);
  WriteTableLines(kLines, s, out);
  out[1] = TrimBlanks(s.dropBbsName);
  out[4] = s.localMode == 1 ? "COM0" : s.comPortText;
  out[13] = s.lastLineText;
  WriteFamilyLines(s.dropFilePath, out, s.lastLineText.empty() ? 12 : 13);
}
