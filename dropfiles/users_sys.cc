// USERS.SYS: a 40-byte header and the caller's 218-byte user record, read with the PCBOARD.SYS
// beside it and written back together with that file.
#include <algorithm>

#include "dropfiles/drop_failure.h"
#include "dropfiles/drop_paths.h"
#include "dropfiles/pcboard.h"
#include "dropfiles/pcboard_record.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "session/numbers.h"

namespace {

// Saturates where a plain cast would wrap: 32780 becomes 32767, not -32756.
int16_t Clamped16(int32_t value) { return static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767)); }
// The NULs have to become blanks before the trim, so that NUL padding is dropped along with
// spaces.
std::string NulTrimmed(std::string_view field) { return TrimBlanks(NulsAsBlanks(field)); }

using Reader = void (*)(std::string_view field, Session&, PcboardCarried&);
using Writer = std::string (*)(const Session&, const PcboardCarried&);

// Offsets from the start of the file. write: the bytes the writer puts back (nullptr: kept).
struct UsersSysField {
  // offset + width must not pass 258: the last row ends exactly there (254 + 4), and a row beyond
  // it would be read short or make the record grow when written.
  size_t offset;
  size_t width;
  // Gets a view of this field alone, so its decoder counts from 0, not from the file offset. With
  // nullptr the bytes are not taken into the session or the carried values.
  Reader read;
  // The result may be shorter or longer than width, because WriteUsersSys fits it before putting
  // it into the record.
  Writer write;
};

// The rows cover separate byte ranges, so their order does not change the result. The lambdas
// capture nothing, which is what lets them convert to plain function pointers; whatever a row
// needs must come through its arguments. A field that has a reader but no writer keeps its bytes
// in the file even when the session value changes.
const UsersSysField kUsersSysFields[] = {
    // Tells the board the record was updated.
    {39, 1, nullptr, [](const Session&, const PcboardCarried&) { return FieldByte(1); }},
    {40, 26, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.userName = NulTrimmed(f); }, nullptr},
    {66, 25, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.userCity = NulTrimmed(f); }, nullptr},
    {91, 13, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.userPassword = NulTrimmed(f); }, nullptr},
    {104, 14, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.workPhone = NulTrimmed(f); }, nullptr},
    {118, 14, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.homePhone = NulTrimmed(f); }, nullptr},
    {134, 6, nullptr, [](const Session&, const PcboardCarried&) { return ClockTimeText().substr(0, 5) + " "; }},
    {140, 1,
     [](std::string_view f, Session& s, PcboardCarried&) { s.caller.expertText = RecordByte(f, 0) == 1 ? "Y" : "N"; },
     nullptr},
    {141, 1, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.defaultProtocol = std::string(f); },
     [](const Session& s, const PcboardCarried&) {
       // The field is a single byte: a longer protocol text gives its first character, an empty
       // one a blank.
       return s.caller.defaultProtocol.empty() ? std::string(" ") : s.caller.defaultProtocol.substr(0, 1);
     }},
    {145, 2, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.securityLevel = RecordInt16(f, 0); },
     [](const Session& s, const PcboardCarried&) { return FieldInt16(s.caller.securityLevel); }},
    {147, 2, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.timesOn = RecordInt16(f, 0); }, nullptr},
    {149, 1, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.pageLength = RecordByte(f, 0); },
     [](const Session& s, const PcboardCarried&) { return FieldByte(s.caller.pageLength); }},
    {150, 2, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.uploads = RecordInt16(f, 0); },
     [](const Session& s, const PcboardCarried&) { return FieldInt16(s.caller.uploads); }},
    {152, 2, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.downloads = RecordInt16(f, 0); },
     [](const Session& s, const PcboardCarried&) { return FieldInt16(s.caller.downloads); }},
    {154, 4, [](std::string_view f, Session&, PcboardCarried& c) { c.dailyDownloadBytes = RecordInt32(f, 0); },
     [](const Session&, const PcboardCarried& c) { return FieldInt32(c.dailyDownloadBytes); }},
    {158, 31, [](std::string_view f, Session& s, PcboardCarried&) { s.caller.userComment = NulTrimmed(f); }, nullptr},
    // The minutes on today, with those the sysop gave or took during the run.
    {220, 2, [](std::string_view f, Session&, PcboardCarried& c) { c.elapsedTimeOn = RecordInt16(f, 0); },
     [](const Session& s, const PcboardCarried& c) {
       // Summed in 32 bits and only then clamped, so the total cannot wrap: 45 minutes as read
       // with a timeAdjust of -10 are stored as 35.
       return FieldInt16(Clamped16(int32_t{s.time.timeAdjust} + c.elapsedTimeOn));
     }},
    {226, 2, [](std::string_view f, Session&, PcboardCarried& c) { c.lastConference = RecordInt16(f, 0); },
     [](const Session&, const PcboardCarried& c) { return FieldInt16(c.lastConference); }},
    {228, 4, [](std::string_view f, Session&, PcboardCarried& c) { c.totalDownloadBytes = RecordInt32(f, 0); },
     [](const Session&, const PcboardCarried& c) { return FieldInt32(c.totalDownloadBytes); }},
    {232, 4, [](std::string_view f, Session&, PcboardCarried& c) { c.totalUploadBytes = RecordInt32(f, 0); },
     [](const Session&, const PcboardCarried& c) { return FieldInt32(c.totalUploadBytes); }},
    {236, 1, [](std::string_view f, Session&, PcboardCarried& c) { c.deleteFlag = RecordByte(f, 0); },
     [](const Session&, const PcboardCarried& c) { return FieldByte(c.deleteFlag); }},
    {250, 4,
     [](std::string_view f, Session&, PcboardCarried& c) { c.messagesRead = static_cast<int16_t>(RecordInt32(f, 0)); },
     [](const Session&, const PcboardCarried& c) { return FieldInt32(c.messagesRead); }},
    {254, 4,
     [](std::string_view f, Session& s, PcboardCarried&) {
       s.caller.messagesLeft = static_cast<int16_t>(RecordInt32(f, 0));
     },
     [](const Session& s, const PcboardCarried&) { return FieldInt32(s.caller.messagesLeft); }},
};

// Used by both the reader and the writer, so the companion file updated is the one that was read.
std::string PcboardSysBeside(const std::string& usersSysPath) { return PathBeside(usersSysPath, "PCBOARD.SYS"); }

}  // namespace

// Fills the session in layers: the companion record, then the users-file record, then USERS.SYS.
// Where an earlier layer set the same field, the value from USERS.SYS stands, so the order of the
// three steps matters.
PcboardCarried ReadUsersSys(const std::string& path, Session& session) {
  // The PCBOARD.SYS is only opened for reading, so none is left behind where there was none.
  std::string pcboardSys = PcboardSysBeside(path);
  if (!FileExists(pcboardSys)) throw CompanionUnreadable{"PCBOARD.SYS"};
  std::string bytes = FileReadBytes(pcboardSys, kPcboardSysMaxBytes);
  // TakePcboardSysRecord expects at least 128 bytes and the field accessors do no length check of
  // their own, so a 127-byte file is refused here.
  if (bytes.size() < kPcboardSysRecordSize) throw CompanionUnreadable{"PCBOARD.SYS"};
  PcboardCarried carried;
  TakePcboardSysRecord(bytes, kModeUsersSys, session, carried);

  // Takes the USERS.SYS path because PCBOARD.DAT is looked for beside the drop file unless PCBDAT
  // names it.
  ReadUsersFileRecord(path, kModeUsersSys, session, carried);

  std::string users = FileReadBytes(path, kUsersSysMaxBytes);
  // This has to come before the table loop, whose offsets reach up to byte 257.
  if (users.size() < kUsersSysRecordSize)
    Fail(kErrInputPastEnd,
         "USERS.SYS " + path + " is " + std::to_string(users.size()) + " bytes, shorter than its 258-byte record");
  // Whatever follows the first 258 bytes is not carried; the writer leaves it to WriteRecordOne.
  carried.usersSysRecord = users.substr(0, kUsersSysRecordSize);
  // The view points into carried itself. It stays valid through the loop because the row readers
  // set other members and leave usersSysRecord alone.
  std::string_view record = carried.usersSysRecord;
  for (const UsersSysField& field : kUsersSysFields)
    if (field.read) field.read(RecordText(record, field.offset, field.width), session, carried);
  return carried;
}

// Starts from the record as read and overlays just the rows that have a writer, so bytes the table
// does not cover go back unchanged. The companion PCBOARD.SYS is written first.
void WriteUsersSys(const std::string& path, const Session& session, const PcboardCarried& carried) {
  WritePcboardSysRecord(PcboardSysBeside(path), kModeUsersSys, session, carried);
  std::string record = carried.usersSysRecord;
  // Guarantees the full length even if the carried record is empty; std::string::replace throws
  // when its offset lies past the end.
  record.resize(kUsersSysRecordSize, '\0');
  // FieldText returns exactly width bytes, so each replacement keeps the record at 258 bytes and
  // the later offsets do not shift.
  for (const UsersSysField& field : kUsersSysFields)
    if (field.write) record.replace(field.offset, field.width, FieldText(field.write(session, carried), field.width));
  WriteRecordOne(path, record, kUsersSysMaxBytes);
}
