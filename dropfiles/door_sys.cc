#include "dropfiles/door_sys.h"

#include <array>
#include <string>
#include <vector>

#include "dropfiles/door_session.h"
#include "dropfiles/drop_file_exists.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/numbers.h"
#include "platform/failure.h"
#include "runtime/door_clock.h"

namespace {

constexpr int16_t kDoorSysTag = 30;
constexpr size_t kDoorSysLines = 52;
// Lines 33..37 are the ones the short form may stop at.
constexpr size_t kShortFormFirst = 33;
constexpr size_t kShortFormLast = 37;

// How a line is read into the session and written back from it.
enum class Form {
  kText,          // the line as read; written as held
  kTextLeftTrim,  // the line as read; written without leading blanks
  kInt16,         // a number; written trimmed
  kInt32,
  kSysopFlag,     // "Y" gives -1, anything else 0; written "Y" for exactly -1, else "N"
  kOneFlag,       // "Y" gives 1, anything else 0; written "Y" for exactly 1, else "N"
  kDate,          // MM?DD?YY or MM?DD?YYYY read as MM-DD-YY; written as held
  kTimeLeft,      // read into minutesLeft; written from timeRemaining
};

struct LineRule {
  Form form;
  std::string DoorSession::*text = nullptr;
  int16_t DoorSession::*small = nullptr;
  int32_t DoorSession::*large = nullptr;
};

constexpr LineRule Text(std::string DoorSession::*field) { return {Form::kText, field}; }
constexpr LineRule Small(int16_t DoorSession::*field) { return {Form::kInt16, nullptr, field}; }
constexpr LineRule Large(int32_t DoorSession::*field) { return {Form::kInt32, nullptr, nullptr, field}; }
constexpr LineRule SysopFlag(int16_t DoorSession::*field) { return {Form::kSysopFlag, nullptr, field}; }

using S = DoorSession;
// Index 0 is unused so that the index is the line number.
constexpr std::array<LineRule, kDoorSysLines + 1> kLines = {{
    {Form::kText},
    Text(&S::comPortText),           // 1  COM port; comPort is derived below
    Text(&S::baudLineText),          // 2  connect speed; baudText is derived below
    Small(&S::parityDataBits),       // 3
    Small(&S::nodeNumber),           // 4
    Text(&S::lockedBaudText),        // 5
    SysopFlag(&S::screenOn),         // 6
    SysopFlag(&S::printerOn),        // 7
    SysopFlag(&S::pageBell),         // 8
    SysopFlag(&S::callerAlarm),      // 9
    Text(&S::userName),              // 10
    Text(&S::userCity),              // 11
    Text(&S::homePhone),             // 12
    Text(&S::workPhone),             // 13
    Text(&S::userPassword),          // 14
    Large(&S::securityLevel),        // 15
    Small(&S::timesOn),              // 16
    {Form::kDate, &S::lastCallDate}, // 17
    Text(&S::secondsLeftText),       // 18
    {Form::kTimeLeft},               // 19 minutes left in, time remaining out
    Text(&S::graphicsText),          // 20 ansiOn is derived below
    Small(&S::pageLength),           // 21
    Text(&S::expertText),            // 22
    Text(&S::conferencesText),       // 23
    {Form::kTextLeftTrim, &S::conferenceExitedText},  // 24
    Text(&S::expirationDate),        // 25
    Small(&S::userRecordNumber),     // 26
    Text(&S::defaultProtocol),       // 27
    Large(&S::uploads),              // 28
    Large(&S::downloads),            // 29
    Large(&S::todayDownloadK),       // 30
    Large(&S::maxDailyDownloadK),    // 31
    Text(&S::birthDate),             // 32
    Text(&S::mainDirPath),           // 33
    Text(&S::genDirPath),            // 34
    Text(&S::sysopNameFromDropFile), // 35
    Text(&S::userAlias),             // 36
    Text(&S::eventTime),             // 37
    {Form::kOneFlag, nullptr, &S::errorCorrecting},  // 38
    Text(&S::ansiSupportedText),     // 39
    Text(&S::recordLockingText),     // 40
    Small(&S::defaultColor),         // 41
    Small(&S::timeCredits),          // 42
    Text(&S::lastNewFilesDate),      // 43
    Text(&S::callStartText),         // 44 callStartMinute is derived below
    Text(&S::lastCallTime),          // 45
    Small(&S::maxDailyFiles),        // 46
    Large(&S::filesToday),           // 47
    Large(&S::totalUploadK),         // 48
    Large(&S::totalDownloadK),       // 49
    Text(&S::userComment),           // 50
    Small(&S::doorsOpened),          // 51
    Small(&S::messagesLeft),         // 52
}};

// Characters from..from+count-1 (1-based) of text, as far as it has them.
std::string Mid(const std::string& text, size_t from, size_t count) {
  return from > text.size() ? std::string() : text.substr(from - 1, count);
}
std::string Right(const std::string& text, size_t count) {
  return text.size() <= count ? text : text.substr(text.size() - count);
}

void ReadLine(const LineRule& rule, const std::string& line) {
  switch (rule.form) {
    case Form::kText:
    case Form::kTextLeftTrim: session.*rule.text = line; break;
    case Form::kInt16: session.*rule.small = Int16Value(line); break;
    case Form::kInt32: session.*rule.large = Int32Value(line); break;
    case Form::kSysopFlag: session.*rule.small = line == "Y" ? -1 : 0; break;
    case Form::kOneFlag: session.*rule.small = line == "Y" ? 1 : 0; break;
    case Form::kDate: session.*rule.text = Mid(line, 1, 2) + "-" + Mid(line, 4, 2) + "-" + Right(line, 2); break;
    case Form::kTimeLeft: session.minutesLeft = Int16Value(line); break;
  }
}

std::string WrittenLine(const LineRule& rule) {
  switch (rule.form) {
    case Form::kText:
    case Form::kDate: return session.*rule.text;
    case Form::kTextLeftTrim: return TrimLeadingBlanks(session.*rule.text);
    case Form::kInt16: return TrimmedNumber(session.*rule.small);
    case Form::kInt32: return TrimmedNumber(session.*rule.large);
    case Form::kSysopFlag: return session.*rule.small == -1 ? "Y" : "N";
    case Form::kOneFlag: return session.*rule.small == 1 ? "Y" : "N";
    case Form::kTimeLeft: return TrimmedNumber(session.timeRemaining);
  }
  return {};
}

int16_t StartMinuteOf(const std::string& hhmm) {
  return ToInt16(static_cast<double>(Int16Value(Mid(hhmm, 1, 2))) * 60 + Int16Value(Right(hhmm, 2)));
}

// Failures inside this unit carry its tag, so the log tells where they happened.
[[noreturn]] void Retagged(DoorFailure failure) {
  if (failure.tag == 0) failure.tag = kDoorSysTag;
  throw failure;
}

}  // namespace

void ReadDoorSys() {
  session.dropFileKind = kKindDoorSys;
  dropFileExists(session.dropFilePath, kDoorSysTag);
  DropLines lines;
  try {
    lines = ReadDropLines(session.dropFilePath, kDoorSysLines, true);
  } catch (const DoorFailure& failure) {
    Retagged(failure);
  }
  session.doorSysLinesRead = static_cast<int16_t>(lines.count);
  for (size_t n = 1; n <= kDoorSysLines; ++n) ReadLine(kLines[n], lines[n]);

  session.baudText = lines[2];
  const std::string& port = lines[1];
  if (port == "COM1:" || port == "COM2:" || port == "COM3:" || port == "COM4:") {
    session.comPort = static_cast<int16_t>(port[3] - '0');
  } else {
    session.comPort = 0;
    session.localMode = 1;
    session.baudText = "LOCAL";
  }
  session.ansiOn = lines[20] == "GR" ? -1 : 0;
  if (session.callStartText.empty()) session.callStartText = TimeOfDayHHMM();
  session.callStartMinute = StartMinuteOf(session.callStartText);
}

void WriteDoorSys() {
  // The short form (stopping at the first empty line of 33..37) is for a file that was short
  // when read. Boards write 52-line files with an empty alias on line 36 and read lines up to
  // 42 back, so a file read with all of lines 33..37 is written back whole.
  bool shortForm = session.doorSysLinesRead < static_cast<int16_t>(kShortFormLast);
  std::vector<std::string> out;
  for (size_t n = 1; n <= kDoorSysLines; ++n) {
    std::string line = WrittenLine(kLines[n]);
    if (shortForm && n >= kShortFormFirst && n <= kShortFormLast && line.empty()) break;
    out.push_back(std::move(line));
  }
  try {
    WriteDropLines(session.dropFilePath, out);
  } catch (const DoorFailure& failure) {
    Retagged(failure);
  }
}
