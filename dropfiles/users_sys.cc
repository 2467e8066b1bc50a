// USERS.SYS: a 40-byte header and the caller's 218-byte user record, read with the PCBOARD.SYS
// beside it and written back together with that file.
#include <algorithm>

#include "dropfiles/door_session.h"
#include "dropfiles/numbers.h"
#include "dropfiles/pcboard.h"
#include "dropfiles/pcboard_record.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "runtime/error_trap.h"
#include "runtime/startup.h"

namespace {

int16_t Clamped16(int32_t value) { return static_cast<int16_t>(std::clamp<int32_t>(value, -32768, 32767)); }
std::string NulTrimmed(std::string_view field) { return TrimBlanks(NulsAsBlanks(field)); }

// Offsets from the start of the file. write: the bytes the writer puts back (nullptr: kept).
struct UsersSysField {
  size_t offset;
  size_t width;
  void (*read)(std::string_view field);
  std::string (*write)();
};

const UsersSysField kUsersSysFields[] = {
    {39, 1, nullptr, [] { return FieldByte(1); }},  // tells the board the record was updated
    {40, 26, [](std::string_view f) { session.userName = NulTrimmed(f); }, nullptr},
    {66, 25, [](std::string_view f) { session.userCity = NulTrimmed(f); }, nullptr},
    {91, 13, [](std::string_view f) { session.userPassword = NulTrimmed(f); }, nullptr},
    {104, 14, [](std::string_view f) { session.workPhone = NulTrimmed(f); }, nullptr},
    {118, 14, [](std::string_view f) { session.homePhone = NulTrimmed(f); }, nullptr},
    {134, 6, nullptr, [] { return ClockTimeText().substr(0, 5) + " "; }},
    {140, 1, [](std::string_view f) { session.expertText = RecordByte(f, 0) == 1 ? "Y" : "N"; }, nullptr},
    {141, 1, [](std::string_view f) { session.defaultProtocol = std::string(f); },
     [] { return session.defaultProtocol.empty() ? std::string(" ") : session.defaultProtocol.substr(0, 1); }},
    {145, 2, [](std::string_view f) { session.securityLevel = RecordInt16(f, 0); },
     [] { return FieldInt16(session.securityLevel); }},
    {147, 2, [](std::string_view f) { session.timesOn = RecordInt16(f, 0); }, nullptr},
    {149, 1, [](std::string_view f) { session.pageLength = RecordByte(f, 0); },
     [] { return FieldByte(session.pageLength); }},
    {150, 2, [](std::string_view f) { session.uploads = RecordInt16(f, 0); },
     [] { return FieldInt16(session.uploads); }},
    {152, 2, [](std::string_view f) { session.downloads = RecordInt16(f, 0); },
     [] { return FieldInt16(session.downloads); }},
    {154, 4, [](std::string_view f) { session.dailyDownloadBytes = RecordInt32(f, 0); },
     [] { return FieldInt32(session.dailyDownloadBytes); }},
    {158, 31, [](std::string_view f) { session.userComment = NulTrimmed(f); }, nullptr},
    {220, 2, [](std::string_view f) { session.elapsedTimeOn = RecordInt16(f, 0); },
     [] { return FieldInt16(Clamped16(int32_t{session.timeAdjust} + session.elapsedTimeOn)); }},
    {226, 2, [](std::string_view f) { session.lastConference = RecordInt16(f, 0); },
     [] { return FieldInt16(session.lastConference); }},
    {228, 4, [](std::string_view f) { session.totalDownloadBytes = RecordInt32(f, 0); },
     [] { return FieldInt32(session.totalDownloadBytes); }},
    {232, 4, [](std::string_view f) { session.totalUploadBytes = RecordInt32(f, 0); },
     [] { return FieldInt32(session.totalUploadBytes); }},
    {236, 1, [](std::string_view f) { session.deleteFlag = RecordByte(f, 0); },
     [] { return FieldByte(session.deleteFlag); }},
    {250, 4, [](std::string_view f) { session.messagesRead = static_cast<int16_t>(RecordInt32(f, 0)); },
     [] { return FieldInt32(session.messagesRead); }},
    {254, 4, [](std::string_view f) { session.messagesLeft = static_cast<int16_t>(RecordInt32(f, 0)); },
     [] { return FieldInt32(session.messagesLeft); }},
};

std::string PcboardSysBeside() {
  const std::string& path = session.dropFilePath;
  return path.substr(0, path.size() - std::min<size_t>(9, path.size())) + "PCBOARD.SYS";
}

// A missing or short PCBOARD.SYS ends the door with a notice. The file is only opened for
// reading, so none is left behind where there was none. The wait never hands a hang-up to the
// carrier watch, whose shutdown would write back files that were never read.
[[noreturn]] void PcboardSysUnreadable() {
  OpenSysopConsole();
  ConsoleWrite("\a");
  ConsoleWrite("Error reading PCBOARD.SYS\r\n");
  TrapWait(4);
  throw DoorExit{0};
}

}  // namespace

void ReadUsersSys() {
  session.dropFileKind = kKindUsersSys;
  std::string pcboardSys = PcboardSysBeside();
  if (!FileExists(pcboardSys)) PcboardSysUnreadable();
  std::string bytes = FileReadBytes(pcboardSys);
  if (bytes.size() < kPcboardSysRecordSize) PcboardSysUnreadable();
  TakePcboardSysRecord(bytes, kModeUsersSys);

  ReadUsersFileRecord(kModeUsersSys);

  std::string users = FileReadBytes(session.dropFilePath);
  if (users.size() < kUsersSysRecordSize)
    Fail(kErrInputPastEnd, "USERS.SYS " + session.dropFilePath + " is " + std::to_string(users.size()) +
                               " bytes, shorter than its 258-byte record");
  session.usersSysRecord = users.substr(0, kUsersSysRecordSize);
  std::string_view record = session.usersSysRecord;
  for (const UsersSysField& field : kUsersSysFields)
    if (field.read) field.read(RecordText(record, field.offset, field.width));
}

void WriteUsersSys() {
  WritePcboardSysRecord(PcboardSysBeside(), {0, 2, 4, 6, 8, 11, 12, 63, 54, 109});
  session.usersSysRecord.resize(kUsersSysRecordSize, '\0');
  for (const UsersSysField& field : kUsersSysFields)
    if (field.write)
      session.usersSysRecord.replace(field.offset, field.width, FieldText(field.write(), field.width));
  WriteRecordOne(session.dropFilePath, session.usersSysRecord);
}
