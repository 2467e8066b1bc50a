#include "dropfiles/door_sys.h"

#include <iterator>
#include <string>
#include <vector>

#include "dropfiles/line_table.h"

// DOOR.SYS: 52 lines, trimmed as read. Every line is written back, from the session or as
// carried; a file read short is written back short.
namespace {

constexpr size_t kDoorSysLines = 52;
// Lines 33..37 are the ones the short form may stop at.
constexpr size_t kShortFormFirst = 33;
constexpr size_t kShortFormLast = 37;

using F = CallerFacts;
using Y = SysopSwitches;
using C = DoorSysCarried;
constexpr DropLine<C> kLines[] = {
    {1, &F::comPortText},   // comPort is derived below
    {2, &C::baudLineText},  // baudText is derived below
    {3, &C::parityDataBits},
    {4, &F::nodeNumber},
    {5, &F::lockedBaudText},
    {6, &Y::screenOn},
    {7, &Y::printerOn},
    {8, &Y::pageBell},
    {9, &Y::callerAlarm},
    {10, &F::userName},
    {11, &F::userCity},
    {12, &F::homePhone},
    {13, &F::workPhone},
    {14, &F::userPassword},
    {15, &F::securityLevel},
    {16, &F::timesOn},
    {17, &F::lastCallDate, LineForm::Date},
    {18, &C::secondsLeftText},
    {19, &F::minutesLeft, LineForm::TimeLeft},
    {20, &F::graphicsText},  // ansiOn is derived below
    {21, &F::pageLength},
    {22, &F::expertText},
    {23, &F::conferencesText},
    {24, &F::conferenceExitedText, LineForm::LeftTrimmed},
    {25, &F::expirationDate},
    {26, &F::userRecordNumber},
    {27, &F::defaultProtocol},
    {28, &F::uploads},
    {29, &F::downloads},
    {30, &F::todayDownloadK},
    {31, &F::maxDailyDownloadK},
    {32, &F::birthDate},
    {33, &C::mainDirPath},
    {34, &C::genDirPath},
    {35, &C::sysopNameFromDropFile},
    {36, &F::userAlias},
    {37, &C::eventTime},
    {38, &F::errorCorrecting},
    {39, &F::ansiSupportedText},
    {40, &F::recordLockingText},
    {41, &C::defaultColor},
    {42, &C::timeCredits},
    {43, &F::lastNewFilesDate},
    {44, &F::callStartText},  // callStartMinute is derived below
    {45, &C::lastCallTime},
    {46, &C::maxDailyFiles},
    {47, &F::filesToday},
    {48, &F::totalUploadK},
    {49, &F::totalDownloadK},
    {50, &F::userComment},
    {51, &C::doorsOpened},
    {52, &F::messagesLeft},
};

// The writer writes every line: row n is line n+1.
constexpr bool EveryLineInOrder() {
  for (size_t n = 0; n < std::size(kLines); ++n)
    if (kLines[n].line != static_cast<int>(n + 1)) return false;
  return std::size(kLines) == kDoorSysLines;
}
static_assert(EveryLineInOrder());

}  // namespace

DoorSysCarried ReadDoorSys(const std::string& path, Session& session) {
  RequireDropFile(path);
  DropLines lines = ReadDropLines(path, kDoorSysLines, true);
  DoorSysCarried carried;
  carried.linesRead = static_cast<int16_t>(lines.count);
  ReadTableLines(kLines, lines, session, carried);

  CallerFacts& caller = session.caller;
  // Line 2 gives the speed before line 1 is looked at: a line 1 other than a COM port (COM0:, a
  // board's own keyboard) makes the session local. Line 1 is written back as read.
  caller.baudText = lines[2];
  caller.comPort = ComPortOf(lines[1]);
  if (caller.comPort == 0) {
    caller.comPort = 0;
    caller.localMode = true;
    caller.baudText = "LOCAL";
  }
  caller.ansiOn = lines[20] == "GR";
  if (caller.callStartText.empty()) caller.callStartText = CurrentHourMinute();
  caller.callStartMinute = CallStartMinuteOf(caller.callStartText);
  return carried;
}

void WriteDoorSys(const std::string& path, const Session& session, const DoorSysCarried& carried) {
  std::vector<std::string> out(kDoorSysLines + 1);
  WriteTableLines(kLines, session, carried, out);
  // The short form (stopping at the first empty line of 33..37) is for a file that was short
  // when read. Boards write 52-line files with an empty alias on line 36 and read lines up to
  // 42 back, so a file read with all of lines 33..37 is written back whole.
  size_t count = kDoorSysLines;
  if (carried.linesRead < static_cast<int16_t>(kShortFormLast)) {
    for (size_t n = kShortFormFirst; n <= kShortFormLast; ++n)
      if (out[n].empty()) {
        count = n - 1;
        break;
      }
  }
  WriteFamilyLines(path, out, count);
}
