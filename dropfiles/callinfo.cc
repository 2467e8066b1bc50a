#include "dropfiles/callinfo.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/door_session.h"
#include "dropfiles/drop_file_exists.h"
#include "dropfiles/line_table.h"

// CALLINFO.BBS: 36 lines, trimmed as read. The lines the door has no use for are kept in
// callinfoLines and given back as read, so the board gets them unchanged.
namespace {

constexpr int16_t kTag = 20;
constexpr size_t kLineCount = 36;

using S = DoorSession;
constexpr DropLine kLines[] = {
    {.line = 1, .text = &S::userName},
    {.line = 3, .text = &S::userCity},
    {.line = 4, .number32 = &S::securityLevel},
    {.line = 5, .number16 = &S::minutesLeft, .written16 = &S::timeRemaining},
    {.line = 6, .text = &S::graphicsText},
    {.line = 7, .text = &S::userPassword},
    {.line = 8, .number16 = &S::userRecordNumber},
    {.line = 9, .number16 = &S::minutesUsed},
    {.line = 12, .text = &S::conferencesText},
    {.line = 13, .number32 = &S::filesToday},
    {.line = 14, .number32 = &S::maxDailyDownloadK},
    {.line = 15, .number32 = &S::todayDownloadK},
    {.line = 16, .number32 = &S::callinfoLine16},
    {.line = 17, .text = &S::homePhone},
    {.line = 19, .text = &S::expertText},
    {.line = 20, .text = &S::defaultProtocol},
    {.line = 21, .text = &S::lastNewFilesDate},
    {.line = 22, .number16 = &S::timesOn},
    {.line = 23, .number16 = &S::pageLength},
    {.line = 25, .number32 = &S::uploads},
    {.line = 26, .number32 = &S::downloads},
    {.line = 29, .text = &S::comPortText},
    {.line = 30, .text = &S::birthDate},
};
// Given back as read; 11, 18, 28 and 33 are also looked at. Lines 32 to 36 are kept only
// when not empty.
constexpr int kKeptLines[] = {10, 11, 18, 24, 27, 28, 32, 33, 34, 36};
// Line 2 (speed code), 31 (locked speed) and 35 (node) have rules of their own.

struct SpeedCode {
  std::string_view code, speed;
};
constexpr SpeedCode kSpeedCodes[] = {
    {"0", "2400"}, {"1", "300"}, {"2", "1200"}, {"3", "9600"}, {"4", "19200"}, {"5", "LOCAL"},
};

std::string SpeedOfCode(const std::string& code) {
  for (const SpeedCode& entry : kSpeedCodes)
    if (entry.code == code) return std::string(entry.speed);
  return code;
}
std::string CodeOfSpeed(const std::string& speed) {
  for (const SpeedCode& entry : kSpeedCodes)
    if (entry.speed == speed) return std::string(entry.code);
  return speed;
}

// "COM1" or "COM1:" to "COM4"/"COM4:" give the port; 0 for anything else.
int16_t PortOf(const std::string& text) {
  if (!(text.size() == 4 || (text.size() == 5 && text[4] == ':'))) return 0;
  if (!text.starts_with("COM") || text[3] < '1' || text[3] > '4') return 0;
  return static_cast<int16_t>(text[3] - '0');
}

static_assert(LinesWithin(kLines, kLineCount));
// Kept lines index the session's array by their line number.
static_assert(std::ranges::all_of(kKeptLines, [](int n) { return n >= 1 && n <= int(kLineCount); }) &&
              kLineCount < std::tuple_size_v<decltype(DoorSession::callinfoLines)>);

}  // namespace

void ReadCallinfoBbs() {
  session.dropFileKind = kKindCallinfoBbs;
  dropFileExists(session.dropFilePath, kTag);
  DropLines lines = ReadFamilyLines(session.dropFilePath, kLineCount, true, kTag);

  ReadTableLines(kLines, lines, session);
  for (int n : kKeptLines)
    if (n < 32 || !lines[n].empty()) session.callinfoLines[n] = lines[n];

  session.baudText = SpeedOfCode(lines[2]);
  session.ansiOn = session.graphicsText == "COLOR" ? -1 : 0;
  session.callStartText = TrimBlanks(lines[11].substr(0, 5));
  session.callStartMinute = CallStartMinuteOf(session.callStartText);
  std::string lastCall = lines[18].substr(0, 8);
  for (char& c : lastCall)
    if (c == '/') c = '-';
  session.lastCallDate = lastCall;
  if (UpperCase(lines[28]) == "LOCAL") session.baudText = "LOCAL";
  session.comPort = PortOf(session.comPortText);
  if (session.comPort == 0) session.baudText = "LOCAL";
  if (!lines[31].empty()) session.lockedBaudText = lines[31];
  if (lines[33].find("MNP") != std::string::npos) session.errorCorrecting = -1;
  int16_t node = lines[35].empty() ? 1 : Int16Value(lines[35]);
  session.nodeNumber = node < 1 ? 1 : node;
  session.screenOn = -1;
}

void WriteCallinfoBbs() {
  const DoorSession& s = session;
  std::vector<std::string> out(kLineCount + 1);
  WriteTableLines(kLines, s, out);
  for (int n : kKeptLines) out[n] = s.callinfoLines[n];
  out[2] = CodeOfSpeed(s.baudText);
  out[31] = s.lockedBaudText;
  out[35] = TrimmedNumber(s.nodeNumber);
  WriteFamilyLines(s.dropFilePath, out, kLineCount);
}
