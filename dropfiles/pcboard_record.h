#pragma once
// Fixed-layout records of the PCBoard family: little-endian integers and fixed-width texts at
// byte offsets, read from a record held as bytes and put back into it. Shared by the PCBOARD.SYS
// and USERS.SYS units. Every access stays inside the record: the readers check a record's length
// before they take fields from it.
#include <cstdint>
#include <string>
#include <string_view>

#include "dropfiles/pcboard.h"
#include "session/session.h"

// Bytes offset..offset+width of a record.
inline std::string_view RecordText(std::string_view record, size_t offset, size_t width) {
  return record.substr(offset, width);
}
inline uint8_t RecordByte(std::string_view record, size_t offset) { return static_cast<uint8_t>(record[offset]); }
inline int16_t RecordInt16(std::string_view record, size_t offset) {
  return static_cast<int16_t>(RecordByte(record, offset) | (RecordByte(record, offset + 1) << 8));
}
inline int32_t RecordInt32(std::string_view record, size_t offset) {
  uint32_t value = 0;
  for (size_t n = 0; n < 4; ++n) value |= static_cast<uint32_t>(RecordByte(record, offset + n)) << (8 * n);
  return static_cast<int32_t>(value);
}

// The bytes a field is written as: a text cut or padded with spaces to the width; integers in
// their width, little-endian.
inline std::string FieldText(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}
inline std::string FieldByte(int value) { return std::string(1, static_cast<char>(value & 0xff)); }
inline std::string FieldInt16(int32_t value) {
  return {static_cast<char>(value & 0xff), static_cast<char>((value >> 8) & 0xff)};
}
inline std::string FieldInt32(int32_t value) {
  uint32_t bits = static_cast<uint32_t>(value);
  std::string out(4, '\0');
  for (size_t n = 0; n < 4; ++n) out[n] = static_cast<char>((bits >> (8 * n)) & 0xff);
  return out;
}

// Boards on Linux fill these records with NUL bytes before they write their strings into them;
// a NUL is read as padding, like a space.
inline std::string NulsAsBlanks(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\0') c = ' ';
  return out;
}

// Between the two units of the family (pcboard.cc, users_sys.cc).
enum PcboardMode : uint8_t { kModePcboardSys = 1, kModeUsersSys = 2 };
constexpr size_t kPcboardSysRecordSize = 128;
constexpr size_t kUsersSysRecordSize = 258;
constexpr size_t kUsersFileRecordSize = 400;
// How long each file may be: its record and what boards write after it. A longer one is malformed
// (kErrMalformedFile) and is not read. The users file is read by record and may be any length.
constexpr size_t kPcboardSysMaxBytes = 16 * 1024;  // 128 bytes; 15.x boards add 16
// The header and the user record, then the board's conference flags and last-read message
// pointers (four bytes a conference, up to 65 535 conferences) and applications' records.
constexpr size_t kUsersSysMaxBytes = 1024 * 1024;
constexpr size_t kPcboardDatMaxBytes = 64 * 1024;  // a few hundred lines of settings and paths

// Takes the PCBOARD.SYS record from bytes (at least 128): the speeds first, throwing
// NoConnectSpeed when the connect speed is empty, then the fields the mode reads.
void TakePcboardSysRecord(std::string_view bytes, PcboardMode mode, Session& session, PcboardCarried& carried);
// PCBOARD.DAT (beside the drop file at dropPath unless PCBDAT names it), then the users-file
// record userRecordNumber: the fields the mode reads.
void ReadUsersFileRecord(const std::string& dropPath, PcboardMode mode, Session& session, PcboardCarried& carried);
// The PCBOARD.SYS record as read, with the fields the mode's writer puts back, written as record 1
// of the file at path.
void WritePcboardSysRecord(const std::string& path, PcboardMode mode, const Session& session,
                           const PcboardCarried& carried);
// Record 1 of a file as it stands (at most maxBytes) overlaid with record; the file's later bytes
// are kept.
void WriteRecordOne(const std::string& path, std::string_view record, size_t maxBytes);
