// USERS.SYS: a 40-byte header and the caller's 218-byte user record, read with the PCBOARD.SYS
// beside it and written back together with that file.
#include "dropfiles/drop_failure.h"
#include "dropfiles/drop_paths.h"
#include "dropfiles/pcboard.h"
#include "dropfiles/pcboard_record.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "session/numbers.h"

namespace {

using F = CallerFacts;
using C = PcboardCarried;
using R = RecordForm;
constexpr RecordModes kWritten = kEveryMode;

// Offsets from the start of the file. Two header bytes have rules of their own (below): offset 39,
// which tells the board the record was updated, and the last time on at 134; and the expert
// byte at 140 is read as "Y" for 1.
constexpr RecordField<C> kUsersSysFields[] = {
    {40, 26, &F::userName, R::NulTrimmed},
    {66, 25, &F::userCity, R::NulTrimmed},
    {91, 13, &F::userPassword, R::NulTrimmed},
    {104, 14, &F::workPhone, R::NulTrimmed},
    {118, 14, &F::homePhone, R::NulTrimmed},
    {141, 1, &F::defaultProtocol, R::Text, kEveryMode, kWritten},
    {145, 2, &F::securityLevel, R::Number, kEveryMode, kWritten},
    {147, 2, &F::timesOn, R::Number},
    {149, 1, &F::pageLength, R::Number, kEveryMode, kWritten},
    {150, 2, &F::uploads, R::Number, kEveryMode, kWritten},
    {152, 2, &F::downloads, R::Number, kEveryMode, kWritten},
    {154, 4, &C::dailyDownloadBytes, R::Number, kEveryMode, kWritten},
    {158, 31, &F::userComment, R::NulTrimmed},
    // The minutes on today, with those the sysop gave or took during the run.
    {220, 2, &C::elapsedTimeOn, R::TimeAdjusted, kEveryMode, kWritten},
    {226, 2, &C::lastConference, R::Number, kEveryMode, kWritten},
    {228, 4, &C::totalDownloadBytes, R::Number, kEveryMode, kWritten},
    {232, 4, &C::totalUploadBytes, R::Number, kEveryMode, kWritten},
    {236, 1, &C::deleteFlag, R::Number, kEveryMode, kWritten},
    {250, 4, &C::messagesRead, R::Number, kEveryMode, kWritten},
    {254, 4, &F::messagesLeft, R::Number, kEveryMode, kWritten},
};
constexpr size_t kUpdatedOffset = 39;
constexpr size_t kLastTimeOnOffset = 134;
constexpr size_t kExpertOffset = 140;

static_assert(RecordFieldsFit(kUsersSysFields, kUsersSysRecordSize));

// Used by both the reader and the writer, so the companion file updated is the one that was read.
std::string PcboardSysBeside(const std::string& usersSysPath) { return PathBeside(usersSysPath, "PCBOARD.SYS"); }

}  // namespace

PcboardCarried ReadUsersSys(const std::string& path, Session& session) {
  // The PCBOARD.SYS is only opened for reading, so none is left behind where there was none.
  std::string pcboardSys = PcboardSysBeside(path);
  if (!FileExists(pcboardSys)) FailDrop(DropEnd::CompanionUnreadable, DoorError::FileNotFound, "PCBOARD.SYS");
  std::string bytes = FileReadBytes(pcboardSys, kPcboardSysMaxBytes);
  if (bytes.size() < kPcboardSysRecordSize)
    FailDrop(DropEnd::CompanionUnreadable, DoorError::InputPastEnd, "PCBOARD.SYS");
  PcboardCarried carried;
  TakePcboardSysRecord(bytes, kModeUsersSys, session, carried);

  ReadUsersFileRecord(path, kModeUsersSys, session, carried);

  std::string users = FileReadBytes(path, kUsersSysMaxBytes);
  if (users.size() < kUsersSysRecordSize)
    Fail(DoorError::InputPastEnd,
         "USERS.SYS " + path + " is " + std::to_string(users.size()) + " bytes, shorter than its 258-byte record");
  carried.usersSysRecord = users.substr(0, kUsersSysRecordSize);
  ReadRecordFields(kUsersSysFields, carried.usersSysRecord, kModeUsersSys, session, carried);
  session.caller.expertText = RecordNumber(carried.usersSysRecord, kExpertOffset, 1) == 1 ? "Y" : "N";
  return carried;
}

void WriteUsersSys(const std::string& path, const Session& session, const PcboardCarried& carried) {
  WritePcboardSysRecord(PcboardSysBeside(path), kModeUsersSys, session, carried);
  std::string record = carried.usersSysRecord;
  record.resize(kUsersSysRecordSize, '\0');
  WriteRecordFields(kUsersSysFields, session, carried, kModeUsersSys, record);
  record[kUpdatedOffset] = '\1';
  record.replace(kLastTimeOnOffset, 6, RecordText(ClockTimeText().substr(0, 5), 6));
  WriteRecordOne(path, record, kUsersSysMaxBytes);
}
