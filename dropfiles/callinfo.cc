#include "dropfiles/callinfo.h"

#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/line_table.h"

// CALLINFO.BBS: 36 lines, trimmed as read. The lines the door has no use for are carried and
// given back as read, so the board gets them unchanged.
namespace {

constexpr size_t kLineCount = 36;

using F = CallerFacts;
using C = CallinfoCarried;
constexpr DropLine<C> kLines[] = {
    {1, &F::userName},
    {3, &F::userCity},
    {4, &F::securityLevel},
    {5, &F::minutesLeft, LineForm::TimeLeft},
    {6, &F::graphicsText},
    {7, &F::userPassword},
    {8, &F::userRecordNumber},
    {9, &F::minutesUsed, LineForm::TimeUsed},
    {10, &C::line10},
    {11, &C::line11},  // also the call start
    {12, &F::conferencesText},
    {13, &F::filesToday},
    {14, &F::maxDailyDownloadK},
    {15, &F::todayDownloadK},
    {16, &C::line16},
    {17, &F::homePhone},
    {18, &C::line18},  // also the last call date
    {19, &F::expertText},
    {20, &F::defaultProtocol},
    {21, &F::lastNewFilesDate},
    {22, &F::timesOn},
    {23, &F::pageLength},
    {24, &C::line24},
    {25, &F::uploads},
    {26, &F::downloads},
    {27, &C::line27},
    {28, &C::line28},  // also LOCAL
    {29, &F::comPortText},
    {30, &F::birthDate},
    {32, &C::line32},
    {33, &C::line33},  // also MNP
    {34, &C::line34},
    {36, &C::line36},
};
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

// Line 29: "COM1" to "COM4" (colon or not, any case), or the bare digit 1 to 4 that some boards
// write for every remote caller, give the port; 0 and anything else a local session.
int16_t PortOf(const std::string& text) {
  if (text.size() == 1 && text[0] >= '1' && text[0] <= '4') return static_cast<int16_t>(text[0] - '0');
  return ComPortOf(text);
}

static_assert(LinesWithin(kLines, kLineCount));

}  // namespace

CallinfoCarried ReadCallinfoBbs(const std::string& path, Session& session) {
  RequireDropFile(path);
  DropLines lines = ReadDropLines(path, kLineCount, true);
  CallinfoCarried carried;
  ReadTableLines(kLines, lines, session, carried);

  CallerFacts& caller = session.caller;
  caller.baudText = SpeedOfCode(lines[2]);
  caller.ansiOn = caller.graphicsText == "COLOR";
  caller.callStartText = TrimBlanks(lines[11].substr(0, 5));
  caller.callStartMinute = CallStartMinuteOf(caller.callStartText);
  std::string lastCall = lines[18].substr(0, 8);
  for (char& c : lastCall)
    if (c == '/') c = '-';
  caller.lastCallDate = lastCall;
  if (UpperCase(lines[28]) == "LOCAL") caller.baudText = "LOCAL";
  caller.comPort = PortOf(caller.comPortText);
  if (caller.comPort == 0) caller.baudText = "LOCAL";
  if (!lines[31].empty()) caller.lockedBaudText = lines[31];
  if (lines[33].find("MNP") != std::string::npos) caller.errorCorrecting = true;
  int16_t node = lines[35].empty() ? 1 : Int16Value(lines[35]);
  caller.nodeNumber = node < 1 ? 1 : node;
  session.sysop.screenOn = true;
  return carried;
}

void WriteCallinfoBbs(const std::string& path, const Session& session, const CallinfoCarried& carried) {
  const CallerFacts& caller = session.caller;
  std::vector<std::string> out(kLineCount + 1);
  WriteTableLines(kLines, session, carried, out);
  out[2] = CodeOfSpeed(caller.baudText);
  out[31] = caller.lockedBaudText;
  out[35] = TrimmedNumber(caller.nodeNumber);
  WriteFamilyLines(path, out, kLineCount);
}
