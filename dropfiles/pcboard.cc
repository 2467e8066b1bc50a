// PCBOARD.SYS, PCBOARD.DAT and the PCBoard users file. The USERS.SYS reader and writer, which
// share the PCBOARD.SYS record, are in users_sys.cc.
#include "dropfiles/pcboard.h"

#include <algorithm>

#include "dropfiles/door_session.h"
#include "dropfiles/drop_file_exists.h"
#include "dropfiles/numbers.h"
#include "dropfiles/pcboard_record.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {

constexpr int16_t kPcboardSysTag = 50;
constexpr size_t kPcboardDatLines = 119;
constexpr size_t kUsersFileLine = 29;

int16_t FlagMinusOne(std::string_view field) { return field == "-1" ? -1 : 0; }
std::string TrimmedText(std::string_view field) { return TrimBlanks(NulsAsBlanks(field)); }
// Characters start.. (1-based), as many as there are; nothing when the text is shorter.
std::string Mid(const std::string& text, size_t start, size_t length) {
  return start - 1 < text.size() ? text.substr(start - 1, length) : std::string();
}

// The PCBOARD.SYS record. modes: which readers take the field (the speeds are taken first, by
// both); write: the bytes the writers put back (nullptr: kept as read).
struct PcboardField {
  size_t offset;
  size_t width;
  uint8_t modes;
  void (*read)(std::string_view field);
  std::string (*write)();
};
constexpr uint8_t kBoth = kModePcboardSys | kModeUsersSys;
constexpr uint8_t kSpeed = 0;

const PcboardField kPcboardFields[] = {
    {0, 2, kBoth, [](std::string_view f) { session.screenOn = FlagMinusOne(f); },
     [] { return UntrimmedNumber(session.screenOn); }},
    {2, 2, kBoth, [](std::string_view f) { session.printerOn = FlagMinusOne(f); },
     [] { return UntrimmedNumber(session.printerOn); }},
    {4, 2, kBoth, [](std::string_view f) { session.pageBell = FlagMinusOne(f); },
     [] { return UntrimmedNumber(session.pageBell); }},
    {6, 2, kBoth, [](std::string_view f) { session.callerAlarm = FlagMinusOne(f); },
     [] { return UntrimmedNumber(session.callerAlarm); }},
    {8, 1, kBoth, [](std::string_view f) { session.sysopExitFlag = TrimBlanks(f); },
     [] { return session.sysopExitFlag.empty() ? std::string(" ") : session.sysopExitFlag; }},
    {9, 2, kBoth, [](std::string_view f) { session.errorCorrecting = f == "-1" ? 1 : 0; }, nullptr},
    {11, 1, kBoth,
     [](std::string_view f) {
       bool graphics = f == "Y";
       session.graphicsText = graphics ? "Y" : "N";
       session.ansiOn = graphics ? -1 : 0;
     },
     [] { return session.graphicsText.empty() ? std::string(" ") : session.graphicsText; }},
    {12, 1, kBoth, [](std::string_view f) { session.nodeChatText = std::string(f); },
     [] { return session.nodeChatText; }},
    {13, 5, kSpeed, [](std::string_view f) { session.lockedBaudText = TrimmedText(f); }, nullptr},
    {18, 5, kSpeed, [](std::string_view f) { session.baudText = UpperCase(TrimmedText(f)); }, nullptr},
    {23, 2, kBoth, [](std::string_view f) { session.userRecordNumber = RecordInt16(f, 0); }, nullptr},
    {25, 15, kBoth, [](std::string_view f) { session.userFirstName = TrimmedText(f); }, nullptr},
    {40, 12, kModePcboardSys, [](std::string_view f) { session.userPassword = TrimmedText(f); }, nullptr},
    {52, 2, kBoth, [](std::string_view f) { session.callStartMinute = RecordInt16(f, 0); }, nullptr},
    {54, 2, kModePcboardSys, [](std::string_view f) { session.minutesUsed = RecordInt16(f, 0); },
     [] { return FieldInt16(session.minutesUsed); }},
    {56, 5, kBoth, [](std::string_view f) { session.callStartText = std::string(f); }, nullptr},
    {63, 2, kBoth, [](std::string_view f) { session.downloadLimitBytes = RecordInt16(f, 0) * 1024; },
     [] {
       // The allowance goes back in kilobytes, and the session keeps that figure from now on.
       session.downloadLimitBytes /= 1024;
       return FieldInt16(session.downloadLimitBytes);
     }},
    {65, 1, kBoth, [](std::string_view f) { session.conferenceExitedText = std::string(f); }, nullptr},
    {80, 4, kModePcboardSys, [](std::string_view f) { session.languageText = std::string(f); },
     [] { return TrimBlanks(session.languageText); }},
    {84, 25, kModePcboardSys, [](std::string_view f) { session.userName = TrimmedText(f); }, nullptr},
    {109, 2, kBoth, [](std::string_view f) { session.minutesLeft = RecordInt16(f, 0); },
     [] { return FieldInt16(session.timeRemaining); }},
    {111, 1, kBoth, [](std::string_view f) { session.nodeNumber = RecordByte(f, 0); }, nullptr},
    {125, 1, kBoth, [](std::string_view f) { session.comPort = Int16Value(f); }, nullptr},
};

const PcboardField& PcboardFieldAt(size_t offset) {
  return *std::find_if(std::begin(kPcboardFields), std::end(kPcboardFields),
                       [offset](const PcboardField& field) { return field.offset == offset; });
}

// The users file, 400-byte records counted from 1.
struct UsersFileField {
  size_t offset;
  size_t width;
  uint8_t modes;
  void (*read)(std::string_view field);
};

const UsersFileField kUsersFileFields[] = {
    {25, 24, kModePcboardSys, [](std::string_view f) { session.userCity = TrimBlanks(f); }},
    {61, 13, kModePcboardSys, [](std::string_view f) { session.workPhone = TrimBlanks(f); }},
    {74, 13, kModePcboardSys, [](std::string_view f) { session.homePhone = TrimBlanks(f); }},
    {87, 6, kBoth,
     [](std::string_view f) {
       std::string yymmdd = TrimBlanks(f);
       session.lastCallDate = Mid(yymmdd, 3, 2) + "-" + Mid(yymmdd, 5, 2) + "-" + Mid(yymmdd, 1, 2);
     }},
    {98, 1, kModePcboardSys, [](std::string_view f) { session.expertText = std::string(f); }},
    {99, 1, kModePcboardSys, [](std::string_view f) { session.defaultProtocol = std::string(f); }},
    {101, 6, kBoth, [](std::string_view f) { session.lastNewFilesDate = std::string(f); }},
    {107, 1, kModePcboardSys, [](std::string_view f) { session.securityLevel = RecordByte(f, 0); }},
    {108, 2, kModePcboardSys, [](std::string_view f) { session.timesOn = RecordInt16(f, 0); }},
    {110, 1, kModePcboardSys, [](std::string_view f) { session.pageLength = RecordByte(f, 0); }},
    {111, 2, kModePcboardSys, [](std::string_view f) { session.uploads = RecordInt16(f, 0); }},
    {113, 2, kModePcboardSys, [](std::string_view f) { session.downloads = RecordInt16(f, 0); }},
    {123, 30, kModePcboardSys, [](std::string_view f) { session.userComment = std::string(f); }},
    {183, 2, kModePcboardSys, [](std::string_view f) { session.elapsedTimeOn = RecordInt16(f, 0); }},
    {185, 6, kBoth, [](std::string_view f) { session.expirationDate = std::string(f); }},
};

// Where PCBOARD.DAT was found, so that a users file named by a DOS path can be looked for
// beside it.
std::string pcboardDatPath;

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// PCBoard names its users file with a DOS path (C:\PCB\MAIN\USERS). The path is tried as given
// first (a board on Linux may write a real one); failing that, the file of that name in the
// folder of PCBOARD.DAT, where the sysop keeps the board's files.
std::string UsersFileOnDisk() {
  std::string given = TrimBlanks(session.usersFilePath);
  if (!given.empty() && FileExists(given)) return given;
  size_t cut = given.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? given : given.substr(cut + 1);
  std::string beside = DirectoryOf(pcboardDatPath) + name;
  if (!name.empty() && FileExists(beside)) return beside;
  Fail(kErrFileNotFound, "users file \"" + session.usersFilePath + "\" (PCBOARD.DAT line 29) not found");
}

}  // namespace

void TakePcboardSysRecord(std::string_view bytes, PcboardMode mode) {
  session.pcboardRecord = std::string(bytes.substr(0, kPcboardSysRecordSize));
  std::string_view record = session.pcboardRecord;
  for (size_t offset : {size_t{18}, size_t{13}}) {
    const PcboardField& field = PcboardFieldAt(offset);
    field.read(RecordText(record, field.offset, field.width));
  }
  if (session.baudText.empty()) throw DoorExit{0};
  for (const PcboardField& field : kPcboardFields)
    if (field.modes & mode) field.read(RecordText(record, field.offset, field.width));
}

void ReadUsersFileRecord(PcboardMode mode) {
  ReadPcboardDat();
  int16_t number = session.userRecordNumber;
  if (number <= 0)
    Fail(kErrBadRecordNumber, "PCBOARD.SYS user record number " + std::to_string(number) + " is not 1 or more");
  std::string path = UsersFileOnDisk();
  std::string bytes = FileReadBytes(path);
  size_t start = (static_cast<size_t>(number) - 1) * kUsersFileRecordSize;
  if (bytes.size() < start + kUsersFileRecordSize)
    Fail(kErrInputPastEnd, "users file " + path + " has no record " + std::to_string(number));
  std::string_view record = std::string_view(bytes).substr(start, kUsersFileRecordSize);
  for (const UsersFileField& field : kUsersFileFields)
    if (field.modes & mode) field.read(RecordText(record, field.offset, field.width));
}

void WriteRecordOne(const std::string& path, std::string_view record) {
  std::string bytes = FileExists(path) ? FileReadBytes(path) : std::string();
  if (bytes.size() < record.size()) bytes.resize(record.size(), '\0');
  bytes.replace(0, record.size(), record);
  FileWriteWhole(path, bytes);
}

void WritePcboardSysRecord(const std::string& path, std::initializer_list<size_t> offsets) {
  session.pcboardRecord.resize(kPcboardSysRecordSize, ' ');
  for (size_t offset : offsets) {
    const PcboardField& field = PcboardFieldAt(offset);
    session.pcboardRecord.replace(field.offset, field.width, FieldText(field.write(), field.width));
  }
  WriteRecordOne(path, session.pcboardRecord);
}

void ReadPcboardDat() {
  pcboardDatPath = ProcessGetEnv("PCBDAT");
  if (pcboardDatPath.empty()) {
    const std::string& drop = session.dropFilePath;
    if (session.dropFileKind == kKindPcboardSys) {
      std::string trimmed = TrimBlanks(drop);
      pcboardDatPath = trimmed.substr(0, trimmed.size() - std::min<size_t>(3, trimmed.size())) + "DAT";
    } else {
      pcboardDatPath = drop.substr(0, drop.size() - std::min<size_t>(9, drop.size())) + "PCBOARD.DAT";
    }
  }
  std::vector<std::string> lines = FileReadLines(pcboardDatPath, kPcboardDatLines);
  if (lines.size() < kPcboardDatLines)
    Fail(kErrInputPastEnd, "PCBOARD.DAT " + pcboardDatPath + " has " + std::to_string(lines.size()) +
                               " lines, fewer than 119");
  session.usersFilePath = lines[kUsersFileLine - 1];
}

void ReadPcboardSys() {
  session.dropFileKind = kKindPcboardSys;
  dropFileExists(session.dropFilePath, kPcboardSysTag);
  std::string bytes = FileReadBytes(session.dropFilePath);
  if (bytes.size() < kPcboardSysRecordSize)
    Fail(kErrInputPastEnd, "PCBOARD.SYS " + session.dropFilePath + " is " + std::to_string(bytes.size()) +
                               " bytes, shorter than its 128-byte record");
  TakePcboardSysRecord(bytes, kModePcboardSys);
  ReadUsersFileRecord(kModePcboardSys);
}

void WritePcboardSys() {
  WritePcboardSysRecord(session.dropFilePath, {0, 2, 4, 6, 109, 63, 54, 11, 8, 12, 80});
}
