// PCBOARD.SYS, PCBOARD.DAT and the PCBoard users file. The USERS.SYS reader and writer, which
// share the PCBOARD.SYS record, are in users_sys.cc.
#include "dropfiles/pcboard.h"

#include "dropfiles/drop_failure.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/drop_paths.h"
#include "dropfiles/pcboard_record.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"
#include "session/numbers.h"

namespace {

constexpr size_t kPcboardDatLines = 119;
constexpr size_t kUsersFileLine = 29;

using F = CallerFacts;
using Y = SysopSwitches;
using C = PcboardCarried;
using R = RecordForm;
constexpr RecordModes kBoth = kBothModes;
constexpr RecordModes kPcb = kModePcboardSys;

// Taken first, by both readers, so that a record without a connect speed is left before anything
// else is taken from it.
constexpr RecordField<C> kSpeeds[] = {
    {13, 5, &F::lockedBaudText, R::NulTrimmed}, {18, 5, &F::baudText, R::NulTrimmed},  // upper-cased below
};

// The PCBOARD.SYS record. The USERS.SYS reader takes the name and the password from USERS.SYS and
// neither the minutes used nor the language. Offset 8, the sysop's exit flag, has a rule of its
// own (below).
constexpr RecordField<C> kPcboardSysFields[] = {
    {0, 2, &Y::screenOn, R::Flag, kBoth, kBoth},
    {2, 2, &Y::printerOn, R::Flag, kBoth, kBoth},
    {4, 2, &Y::pageBell, R::Flag, kBoth, kBoth},
    {6, 2, &Y::callerAlarm, R::Flag, kBoth, kBoth},
    {9, 2, &F::errorCorrecting, R::Flag},
    {11, 1, &F::graphicsText, R::Text, kBoth, kBoth},  // ansiOn is derived below
    {12, 1, &C::nodeChatText, R::Text, kBoth, kBoth},
    {23, 2, &F::userRecordNumber, R::Number},
    {25, 15, &F::userFirstName, R::NulTrimmed},
    {40, 12, &F::userPassword, R::NulTrimmed, kPcb},
    {52, 2, &F::callStartMinute, R::Number},
    {54, 2, &F::minutesUsed, R::TimeUsed, kPcb, kBoth},
    {56, 5, &F::callStartText},
    {63, 2, &C::downloadLimitBytes, R::Kilobytes, kBoth, kBoth},  // the board stores kilobytes and gets them back so
    {65, 1, &F::conferenceExitedText},
    {80, 4, &C::languageText, R::LeftAligned, kPcb, kPcb},
    {84, 25, &F::userName, R::NulTrimmed, kPcb},
    {109, 2, &F::minutesLeft, R::TimeLeft, kBoth, kBoth},
    {111, 1, &F::nodeNumber, R::Number},
    {125, 1, &F::comPort, R::Digits},
};
constexpr size_t kExitFlagOffset = 8;

// The users file, 400-byte records counted from 1; never written. The USERS.SYS reader takes
// only its three dates.
constexpr RecordField<C> kUsersFileFields[] = {
    {25, 24, &F::userCity, R::Trimmed, kPcb},
    {61, 13, &F::workPhone, R::Trimmed, kPcb},
    {74, 13, &F::homePhone, R::Trimmed, kPcb},
    {87, 6, &F::lastCallDate, R::DateYymmdd},
    {98, 1, &F::expertText, R::Text, kPcb},
    {99, 1, &F::defaultProtocol, R::Text, kPcb},
    {101, 6, &F::lastNewFilesDate},
    {107, 1, &F::securityLevel, R::Number, kPcb},
    {108, 2, &F::timesOn, R::Number, kPcb},
    {110, 1, &F::pageLength, R::Number, kPcb},
    {111, 2, &F::uploads, R::Number, kPcb},
    {113, 2, &F::downloads, R::Number, kPcb},
    {123, 30, &F::userComment, R::Text, kPcb},
    {183, 2, &C::elapsedTimeOn, R::Number, kPcb},
    {185, 6, &F::expirationDate},
};

static_assert(RecordFieldsFit(kSpeeds, kPcboardSysRecordSize));
static_assert(RecordFieldsFit(kPcboardSysFields, kPcboardSysRecordSize));
static_assert(RecordFieldsFit(kUsersFileFields, kUsersFileRecordSize));

// The file name is appended directly to this result, so it relies on PathBeside leaving the
// separator at the end.
std::string DirectoryOf(const std::string& path) { return PathBeside(path, ""); }

// PCBoard names its users file with a DOS path (C:\PCB\MAIN\USERS). The path is tried as given
// first (a board on Linux may write a real one); failing that, the file of that name in the
// folder of PCBOARD.DAT, where the sysop keeps the board's files.
std::string UsersFileOnDisk(const std::string& usersFilePath, const std::string& pcboardDatPath) {
  std::string given = TrimBlanks(usersFilePath);
  if (!given.empty() && FileExists(given)) return given;
  size_t cut = given.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? given : given.substr(cut + 1);
  std::string beside = DirectoryOf(pcboardDatPath) + name;
  if (!name.empty() && FileExists(beside)) return beside;
  Fail(DoorError::FileNotFound, "users file \"" + usersFilePath + "\" (PCBOARD.DAT line 29) not found");
}

// PCBOARD.DAT: named by PCBDAT, or the one beside the drop file. Gives the users file's path.
std::string ReadPcboardDat(const std::string& dropPath, PcboardCarried& carried) {
  std::string path = ProcessGetEnv("PCBDAT");
  if (path.empty()) path = PathBeside(dropPath, "PCBOARD.DAT");
  std::vector<std::string> lines = FileReadLines(path, kPcboardDatLines, kPcboardDatMaxBytes);
  if (lines.size() < kPcboardDatLines)
    Fail(DoorError::InputPastEnd,
         "PCBOARD.DAT " + path + " has " + std::to_string(lines.size()) + " lines, fewer than 119");
  if (lines[kUsersFileLine - 1].size() > kTextMaxBytes)
    Fail(DoorError::MalformedFile, "PCBOARD.DAT " + path + " line 29 is longer than a text may be");
  carried.usersFilePath = lines[kUsersFileLine - 1];
  return path;
}

}  // namespace

// Unset and Blank differ: Unset leaves the byte the board wrote, while Blank overwrites it with a
// space.
char SysopExitFlagByte(SysopExitFlag flag, char asRead) {
  switch (flag) {
    case SysopExitFlag::Unset: return asRead;
    case SysopExitFlag::Blank: return ' ';
    case SysopExitFlag::Normal: return 'N';
    case SysopExitFlag::Exit: return 'X';
  }
  return asRead;
}

void TakePcboardSysRecord(std::string_view bytes, RecordModes mode, Session& session, PcboardCarried& carried) {
  carried.pcboardRecord = std::string(bytes.substr(0, kPcboardSysRecordSize));
  std::string_view record = carried.pcboardRecord;
  CallerFacts& caller = session.caller;
  ReadRecordFields(kSpeeds, record, mode, session, carried);
  caller.baudText = UpperCase(caller.baudText);
  if (caller.baudText.empty())
    FailDrop(DropEnd::NoCaller, DoorError::IllegalFunctionCall, "PCBOARD.SYS has no connect speed");
  ReadRecordFields(kPcboardSysFields, record, mode, session, carried);
  // Anything but "Y" is no graphics, and is written back as "N".
  caller.ansiOn = caller.graphicsText == "Y";
  caller.graphicsText = caller.ansiOn ? "Y" : "N";
  carried.exitFlagByte = record[kExitFlagOffset];
  session.sysop.exitFlag = carried.exitFlagByte == 'N'   ? SysopExitFlag::Normal
                           : carried.exitFlagByte == 'X' ? SysopExitFlag::Exit
                                                         : SysopExitFlag::Unset;
}

void ReadUsersFileRecord(const std::string& dropPath, RecordModes mode, Session& session, PcboardCarried& carried) {
  std::string pcboardDatPath = ReadPcboardDat(dropPath, carried);
  int16_t number = session.caller.userRecordNumber;
  if (number <= 0)
    Fail(DoorError::BadRecordNumber, "PCBOARD.SYS user record number " + std::to_string(number) + " is not 1 or more");
  std::string path = UsersFileOnDisk(carried.usersFilePath, pcboardDatPath);
  // A board's users file holds every user it has: only the caller's record is read.
  const FileReader users(path);
  const uint64_t start = (static_cast<uint64_t>(number) - 1) * kUsersFileRecordSize;
  const std::string bytes = users.ReadAt(start, kUsersFileRecordSize);
  if (bytes.size() < kUsersFileRecordSize)
    Fail(DoorError::InputPastEnd, "users file " + path + " has no record " + std::to_string(number));
  ReadRecordFields(kUsersFileFields, bytes, mode, session, carried);
}

void WritePcboardSysRecord(const std::string& path, RecordModes mode, const Session& session,
                           const PcboardCarried& carried) {
  std::string record = carried.pcboardRecord;
  record.resize(kPcboardSysRecordSize, ' ');
  WriteRecordFields(kPcboardSysFields, session, carried, mode, record);
  record[kExitFlagOffset] = SysopExitFlagByte(session.sysop.exitFlag, carried.exitFlagByte);
  WriteRecordOne(path, record, kPcboardSysMaxBytes);
}

PcboardCarried ReadPcboardSys(const std::string& path, Session& session) {
  if (!FileExists(path)) FailDrop(DropEnd::Missing, DoorError::FileNotFound, "drop file " + path + " is not there");
  std::string bytes = FileReadBytes(path, kPcboardSysMaxBytes);
  if (bytes.size() < kPcboardSysRecordSize)
    Fail(DoorError::InputPastEnd,
         "PCBOARD.SYS " + path + " is " + std::to_string(bytes.size()) + " bytes, shorter than its 128-byte record");
  PcboardCarried carried;
  TakePcboardSysRecord(bytes, kModePcboardSys, session, carried);
  ReadUsersFileRecord(path, kModePcboardSys, session, carried);
  return carried;
}

// Only the PCBOARD.SYS record goes back; PCBOARD.DAT and the users file are not written. carried
// should be what ReadPcboardSys returned, as it supplies the bytes the session does not hold.
void WritePcboardSys(const std::string& path, const Session& session, const PcboardCarried& carried) {
  WritePcboardSysRecord(path, kModePcboardSys, session, carried);
}
