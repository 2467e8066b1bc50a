#pragma once
// Between the two units of the PCBoard family (pcboard.cc, users_sys.cc): the PCBOARD.SYS record
// and the users-file record, which both read through their byte-offset tables (record_table.h),
// each in its own mode, and the sizes of the family's files.
#include <cstdint>
#include <string>
#include <string_view>

#include "dropfiles/pcboard.h"
#include "dropfiles/record_table.h"
#include "session/session.h"

// The two families reading the PCBoard records, as record-table modes.
constexpr RecordModes kModePcboardSys = 1;
constexpr RecordModes kModeUsersSys = 2;
constexpr RecordModes kBothModes = kModePcboardSys | kModeUsersSys;

constexpr size_t kPcboardSysRecordSize = 128;
constexpr size_t kUsersSysRecordSize = 258;
constexpr size_t kUsersFileRecordSize = 400;
// How long each file may be: its record and what boards write after it. A longer one is malformed
// (DoorError::MalformedFile) and is not read. The users file is read by record and may be any length.
constexpr size_t kPcboardSysMaxBytes = 16 * 1024;  // 128 bytes; 15.x boards add 16
// The header and the user record, then the board's conference flags and last-read message
// pointers (four bytes a conference, up to 65 535 conferences) and applications' records.
constexpr size_t kUsersSysMaxBytes = 1024 * 1024;
constexpr size_t kPcboardDatMaxBytes = 64 * 1024;  // a few hundred lines of settings and paths

// Takes the PCBOARD.SYS record from bytes (at least 128): the speeds first, throwing
// DropFailure NoCaller when the connect speed is empty, then the fields the mode reads.
void TakePcboardSysRecord(std::string_view bytes, RecordModes mode, Session& session, PcboardCarried& carried);
// PCBOARD.DAT (beside the drop file at dropPath unless PCBDAT names it), then the users-file
// record userRecordNumber: the fields the mode reads.
void ReadUsersFileRecord(const std::string& dropPath, RecordModes mode, Session& session, PcboardCarried& carried);
// The PCBOARD.SYS record as read, with the fields the mode's writer puts back, written as record 1
// of the file at path.
void WritePcboardSysRecord(const std::string& path, RecordModes mode, const Session& session,
                           const PcboardCarried& carried);
