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

// The sysop switches are "-1" or " 0" in the record.
bool MinusOne(std::string_view field) { return field == "-1"; }
// UntrimmedNumber puts a blank before the 0, so either result fills the two bytes of a switch
// exactly.
std::string MinusOneOrZero(bool on) { return UntrimmedNumber(on ? -1 : 0); }
// TrimBlanks strips spaces only, so padding NULs have to go through NulsAsBlanks before it.
std::string TrimmedText(std::string_view field) { return TrimBlanks(NulsAsBlanks(field)); }
// Characters start.. (1-based), as many as there are; nothing when the text is shorter.
std::string Mid(const std::string& text, size_t start, size_t length) {
  // The test comes before substr, which throws when the start lies past the end. A length running
  // past the end is cut short.
  return start - 1 < text.size() ? text.substr(start - 1, length) : std::string();
}

// Which readers take a field and which writers put it back, by mode. The speeds are taken
// first, by both readers, so that a record without a connect speed is left before anything else.
constexpr uint8_t kNone = 0;
constexpr uint8_t kBoth = kModePcboardSys | kModeUsersSys;
// A bit of its own, which must stay apart from the mode bits: a row marked kFirst is taken in the
// first pass and must not match again in the pass by mode.
constexpr uint8_t kFirst = 4;

using Reader = void (*)(std::string_view field, Session&, PcboardCarried&);
using Writer = std::string (*)(const Session&, const PcboardCarried&);

// The PCBOARD.SYS record. write: the bytes the writers of writtenBy put back (the others keep
// the bytes read).
struct PcboardField {
  // Counted from 0, unlike the 1-based positions of Mid. Offset plus width must stay within the
  // 128 bytes of the record.
  size_t offset;
  size_t width;
  uint8_t readBy;
  Reader read;
  // With kNone here write is nullptr and is not called; a row that names a mode must have a
  // writer.
  uint8_t writtenBy;
  Writer write;
};

// Bytes that no row covers are neither interpreted nor changed, and reach the board again through
// the kept copy of the record. Two times are asymmetric: the minutes used and the minutes left are
// read into session.caller but written from session.time, so the board gets the current figures
// and not those it sent. The minutes used are also read for PCBOARD.SYS alone but written in both
// modes.
const PcboardField kPcboardFields[] = {
    {0, 2, kBoth, [](std::string_view f, Session& s, PcboardCarried&) { s.sysop.screenOn = MinusOne(f); }, kBoth,
     [](const Session& s, const PcboardCarried&) { return MinusOneOrZero(s.sysop.screenOn); }},
    {2, 2, kBoth, [](std::string_view f, Session& s, PcboardCarried&) { s.sysop.printerOn = MinusOne(f); }, kBoth,
     [](const Session& s, const PcboardCarried&) { return MinusOneOrZero(s.sysop.printerOn); }},
    {4, 2, kBoth, [](std::string_view f, Session& s, PcboardCarried&) { s.sysop.pageBell = MinusOne(f); }, kBoth,
     [](const Session& s, const PcboardCarried&) { return MinusOneOrZero(s.sysop.pageBell); }},
    {6, 2, kBoth, [](std::string_view f, Session& s, PcboardCarried&) { s.sysop.callerAlarm = MinusOne(f); }, kBoth,
     [](const Session& s, const PcboardCarried&) { return MinusOneOrZero(s.sysop.callerAlarm); }},
    {8, 1, kBoth,
     [](std::string_view f, Session& s, PcboardCarried& c) {
       // The raw byte is kept beside the flag because Unset cannot tell which other character
       // stood there. A "Q" is read as Unset, and SysopExitFlagByte gives "Q" back unless the flag
       // has changed since.
       c.exitFlagByte = f[0];
       s.sysop.exitFlag = f == "N" ? SysopExitFlag::Normal : f == "X" ? SysopExitFlag::Exit : SysopExitFlag::Unset;
     },
     kBoth,
     [](const Session& s, const PcboardCarried& c) {
       return std::string(1, SysopExitFlagByte(s.sysop.exitFlag, c.exitFlagByte));
     }},
    {9, 2, kBoth, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.errorCorrecting = MinusOne(f); },
     kNone, nullptr},
    {11, 1, kBoth,
     [](std::string_view f, Session& s, PcboardCarried&) {
       // Anything but a capital "Y" counts as no ANSI, and graphicsText becomes "N" then, so the
       // writer puts back "N" and not the character read unless the session changes it.
       s.caller.ansiOn = f == "Y";
       s.caller.graphicsText = s.caller.ansiOn ? "Y" : "N";
     },
     kBoth,
     [](const Session& s, const PcboardCarried&) {
       // An empty text still has to fill its one byte, so it goes out as a blank.
       return s.caller.graphicsText.empty() ? std::string(" ") : s.caller.graphicsText;
     }},
    {12, 1, kBoth, [](std::string_view f, Session&, PcboardCarried& c) { c.nodeChatText = std::string(f); }, kBoth,
     [](const Session&, const PcboardCarried& c) { return c.nodeChatText; }},
    {13, 5, kFirst, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.lockedBaudText = TrimmedText(f); },
     kNone, nullptr},
    {18, 5, kFirst,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.baudText = UpperCase(TrimmedText(f)); }, kNone,
     nullptr},
    {23, 2, kBoth,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.userRecordNumber = RecordInt16(f, 0); }, kNone,
     nullptr},
    {25, 15, kBoth, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.userFirstName = TrimmedText(f); },
     kNone, nullptr},
    {40, 12, kModePcboardSys,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.userPassword = TrimmedText(f); }, kNone, nullptr},
    {52, 2, kBoth,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.callStartMinute = RecordInt16(f, 0); }, kNone,
     nullptr},
    {54, 2, kModePcboardSys,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.minutesUsed = RecordInt16(f, 0); }, kBoth,
     [](const Session& s, const PcboardCarried&) { return FieldInt16(s.time.minutesUsed); }},
    {56, 5, kBoth, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.callStartText = std::string(f); },
     kNone, nullptr},
    // The board stores the allowance in kilobytes and gets it back so.
    {63, 2, kBoth,
     [](std::string_view f, Session&, PcboardCarried& c) { c.downloadLimitBytes = RecordInt16(f, 0) * 1024; }, kBoth,
     [](const Session&, const PcboardCarried& c) { return FieldInt16(c.downloadLimitBytes / 1024); }},
    {65, 1, kBoth,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.conferenceExitedText = std::string(f); }, kNone,
     nullptr},
    {80, 4, kModePcboardSys, [](std::string_view f, Session&, PcboardCarried& c) { c.languageText = std::string(f); },
     kModePcboardSys, [](const Session&, const PcboardCarried& c) { return TrimBlanks(c.languageText); }},
    {84, 25, kModePcboardSys,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.userName = TrimmedText(f); }, kNone, nullptr},
    {109, 2, kBoth, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.minutesLeft = RecordInt16(f, 0); },
     kBoth, [](const Session& s, const PcboardCarried&) { return FieldInt16(s.time.timeRemaining); }},
    {111, 1, kBoth, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.nodeNumber = RecordByte(f, 0); },
     kNone, nullptr},
    {125, 1, kBoth, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.comPort = Int16Value(f); }, kNone,
     nullptr},
};

// The users file, 400-byte records counted from 1.
struct UsersFileField {
  // Counted from 0 within one 400-byte record, not from the start of the file. There is no writer
  // here, as this code only reads the users file.
  size_t offset;
  size_t width;
  uint8_t readBy;
  Reader read;
};

// In the USERS.SYS mode only three rows apply: the last call date, the last new-files date and the
// expiration date. Fields copied with std::string(f) keep their padding, so userComment is held
// with its trailing blanks, while the city and the phones are trimmed.
const UsersFileField kUsersFileFields[] = {
    {25, 24, kModePcboardSys,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.userCity = TrimBlanks(f); }},
    {61, 13, kModePcboardSys,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.workPhone = TrimBlanks(f); }},
    {74, 13, kModePcboardSys,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.homePhone = TrimBlanks(f); }},
    {87, 6, kBoth,
     [](std::string_view f, Session& s, PcboardCarried&) {
       std::string yymmdd = TrimBlanks(f);
       // The file holds YYMMDD and the session MM-DD-YY: "240315" gives "03-15-24". A blank field
       // gives "--", as Mid returns nothing past the end.
       s.caller.lastCallDate = Mid(yymmdd, 3, 2) + "-" + Mid(yymmdd, 5, 2) + "-" + Mid(yymmdd, 1, 2);
     }},
    {98, 1, kModePcboardSys,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.expertText = std::string(f); }},
    {99, 1, kModePcboardSys,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.defaultProtocol = std::string(f); }},
    {101, 6, kBoth,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.lastNewFilesDate = std::string(f); }},
    {107, 1, kModePcboardSys,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.securityLevel = RecordByte(f, 0); }},
    {108, 2, kModePcboardSys,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.timesOn = RecordInt16(f, 0); }},
    {110, 1, kModePcboardSys,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.pageLength = RecordByte(f, 0); }},
    {111, 2, kModePcboardSys,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.uploads = RecordInt16(f, 0); }},
    {113, 2, kModePcboardSys,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.downloads = RecordInt16(f, 0); }},
    {123, 30, kModePcboardSys,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.userComment = std::string(f); }},
    {183, 2, kModePcboardSys,
     [](std::string_view f, Session&, PcboardCarried& c) { c.elapsedTimeOn = RecordInt16(f, 0); }},
    {185, 6, kBoth, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.expirationDate = std::string(f); }},
};

// The file name is appended directly to this result, so it relies on PathBeside leaving the
// separator at the end.
std::string DirectoryOf(const std::string& path) { return PathBeside(path, ""); }

// PCBoard names its users file with a DOS path (C:\PCB\MAIN\USERS). The path is tried as given
// first (a board on Linux may write a real one); failing that, the file of that name in the
// folder of PCBOARD.DAT, where the sysop keeps the board's files.
std::string UsersFileOnDisk(const std::string& usersFilePath, const std::string& pcboardDatPath) {
  std::string given = TrimBlanks(usersFilePath);
  if (!given.empty() && FileExists(given)) return given;
  // The colon counts as a separator too, so "C:USERS" gives "USERS", just as "C:\PCB\MAIN\USERS"
  // does.
  size_t cut = given.find_last_of("\\/:");
  std::string name = cut == std::string::npos ? given : given.substr(cut + 1);
  std::string beside = DirectoryOf(pcboardDatPath) + name;
  // A path that is blank or ends in a separator leaves no name; without this test the folder
  // itself would be looked up as the users file.
  if (!name.empty() && FileExists(beside)) return beside;
  Fail(kErrFileNotFound, "users file \"" + usersFilePath + "\" (PCBOARD.DAT line 29) not found");
}

// PCBOARD.DAT: named by PCBDAT, or the one beside the drop file. Gives the users file's path.
std::string ReadPcboardDat(const std::string& dropPath, PcboardCarried& carried) {
  // An unset or empty variable leads to the file beside the drop file. When the variable is set
  // its path is used alone, with no second try beside the drop file.
  std::string path = ProcessGetEnv("PCBDAT");
  if (path.empty()) path = PathBeside(dropPath, "PCBOARD.DAT");
  std::vector<std::string> lines = FileReadLines(path, kPcboardDatLines, kPcboardDatMaxBytes);
  if (lines.size() < kPcboardDatLines)
    Fail(kErrInputPastEnd, "PCBOARD.DAT " + path + " has " + std::to_string(lines.size()) + " lines, fewer than 119");
  // The length is checked before the line is stored, so an overlong one never reaches carried. The
  // line count checked above makes the index valid.
  if (lines[kUsersFileLine - 1].size() > kTextMaxBytes)
    Fail(kErrMalformedFile, "PCBOARD.DAT " + path + " line 29 is longer than a text may be");
  carried.usersFilePath = lines[kUsersFileLine - 1];
  // The caller needs this path because PCBDAT may name another folder than the drop file's, and
  // the users file is searched for beside PCBOARD.DAT.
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

// Takes the record in two passes over the same table: the two speeds first, then the rows of the
// mode. The fields are views into the copy held in carried, so that copy must not change while the
// passes run; it is also the base the writer starts from.
void TakePcboardSysRecord(std::string_view bytes, PcboardMode mode, Session& session, PcboardCarried& carried) {
  carried.pcboardRecord = std::string(bytes.substr(0, kPcboardSysRecordSize));
  std::string_view record = carried.pcboardRecord;
  for (const PcboardField& field : kPcboardFields)
    if (field.readBy & kFirst) field.read(RecordText(record, field.offset, field.width), session, carried);
  // A speed field of blanks is trimmed to empty and ends the read here. By then the session has
  // only the two speeds from this record, and carried has the raw bytes.
  if (session.caller.baudText.empty()) throw NoConnectSpeed{};
  for (const PcboardField& field : kPcboardFields)
    if (field.readBy & mode) field.read(RecordText(record, field.offset, field.width), session, carried);
}

// Must follow TakePcboardSysRecord, which sets the userRecordNumber used here. PCBOARD.DAT is read
// before that number is checked, so a fault in PCBOARD.DAT is the one reported when both are bad.
void ReadUsersFileRecord(const std::string& dropPath, PcboardMode mode, Session& session, PcboardCarried& carried) {
  std::string pcboardDatPath = ReadPcboardDat(dropPath, carried);
  int16_t number = session.caller.userRecordNumber;
  // Records count from 1, so 0 or a negative number would wrap round in the unsigned offset below.
  if (number <= 0)
    Fail(kErrBadRecordNumber, "PCBOARD.SYS user record number " + std::to_string(number) + " is not 1 or more");
  std::string path = UsersFileOnDisk(carried.usersFilePath, pcboardDatPath);
  // A board's users file holds every user it has: only the caller's record is read.
  const FileReader users(path);
  // Record 1 starts at byte 0 and record 3 at 2 * 400 = 800.
  const uint64_t start = (static_cast<uint64_t>(number) - 1) * kUsersFileRecordSize;
  const std::string bytes = users.ReadAt(start, kUsersFileRecordSize);
  // Catches a number past the end of the file as well as a last record that is cut short.
  if (bytes.size() < kUsersFileRecordSize)
    Fail(kErrInputPastEnd, "users file " + path + " has no record " + std::to_string(number));
  std::string_view record = bytes;
  for (const UsersFileField& field : kUsersFileFields)
    if (field.readBy & mode) field.read(RecordText(record, field.offset, field.width), session, carried);
}

// Replaces only the start of the file and keeps what follows: with a 128-byte record and a
// 150-byte file, the last 22 bytes survive. A file that is not there counts as empty and is
// created with the record alone.
void WriteRecordOne(const std::string& path, std::string_view record, size_t maxBytes) {
  std::string bytes = FileReadBytesIfPresent(path, maxBytes).value_or(std::string());
  if (bytes.size() < record.size()) bytes.resize(record.size(), '\0');
  bytes.replace(0, record.size(), record);
  FileWriteWhole(path, bytes);
}

void WritePcboardSysRecord(const std::string& path, PcboardMode mode, const Session& session,
                           const PcboardCarried& carried) {
  // Works on a copy of the bytes read, so fields without a writer for this mode go back unchanged
  // and carried stays as it was. If no record was carried, the resize gives 128 blanks for the
  // fields to be set in.
  std::string record = carried.pcboardRecord;
  record.resize(kPcboardSysRecordSize, ' ');
  // Each replacement has to be exactly as wide as its field, which is why the text goes through
  // FieldText; a shorter or longer one would shift all the bytes after it.
  for (const PcboardField& field : kPcboardFields)
    if (field.writtenBy & mode)
      record.replace(field.offset, field.width, FieldText(field.write(session, carried), field.width));
  WriteRecordOne(path, record, kPcboardSysMaxBytes);
}

// The order matters: the record gives the user number that the users file is then searched by. A
// throw from either step returns no PcboardCarried, but what the session took before it stays.
PcboardCarried ReadPcboardSys(const std::string& path, Session& session) {
  if (!FileExists(path)) throw DropFileMissing{};
  std::string bytes = FileReadBytes(path, kPcboardSysMaxBytes);
  // A shorter file is refused before any field is taken, so every offset in the table lies within
  // the bytes. Longer files are accepted and only the first 128 bytes are used.
  if (bytes.size() < kPcboardSysRecordSize)
    Fail(kErrInputPastEnd,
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
