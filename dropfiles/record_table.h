#pragma once
// The byte-offset table behind the fixed-record drop files (PCBOARD.SYS, the PCBoard users file,
// USERS.SYS), as the numbered line table (line_table.h) is behind the line-oriented ones. One row
// per field the door uses: where its bytes lie in the record, the field it fills and is written
// back from (drop_field.h, in the session or in what the family carries) and the form of its
// bytes. A writer puts back the rows it writes and leaves every other byte as read. Fields with a
// rule of their own (the PCBoard sysop flag, the graphics byte) are handled by the family's code
// beside its table. Writers build their bytes from a const session and never change it.
//
// A record more than one family reads (PCBOARD.SYS: by its own reader and by USERS.SYS's, which
// takes the name and the password from USERS.SYS instead) gives each of them a mode, a bit of its
// own, and each row names the modes whose reader takes it and whose writer puts it back. A record
// of one family keeps the defaults: every reader takes the row and no writer puts it back.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "dropfiles/drop_field.h"
#include "platform/files.h"
#include "session/numbers.h"
#include "session/session.h"

enum class RecordForm {
  Text,          // the bytes as they stand; written cut or padded with spaces to the width
  Trimmed,       // blanks trimmed from both ends
  NulTrimmed,    // NUL bytes read as blanks, then trimmed (boards on Linux fill records with NULs)
  LeftAligned,   // read as it stands; written trimmed and padded on the right
  DateYymmdd,    // YYMMDD, trimmed, read as MM-DD-YY
  Flag,          // true for "-1"; written "-1" or " 0"
  Digits,        // the numeric value of the text (a COM port written as a digit)
  Number,        // a little-endian integer of the width (1: a byte's value; 2 or 4: signed); written in it
  Kilobytes,     // a Number of kilobytes held as bytes (times 1024), written back divided
  TimeLeft,      // a Number read into the field; written from the time left (session.time)
  TimeUsed,      // a Number read into the field; written from the minutes used (session.time)
  TimeAdjusted,  // a Number read into the field; written with the sysop's adjustment added, in 16 bits
};

using RecordModes = uint8_t;
constexpr RecordModes kNoMode = 0;
constexpr RecordModes kEveryMode = 0xff;

template <typename Carried>
struct RecordField {
  size_t offset = 0;
  size_t width = 0;
  DropField<Carried> field;
  RecordForm form = RecordForm::Text;
  RecordModes readIn = kEveryMode;  // the modes whose reader takes the field
  RecordModes writtenIn = kNoMode;  // the modes whose writer puts it back; the others keep the bytes
};

namespace record_table {

template <typename>
struct MemberOf;
template <typename T, typename Owner>
struct MemberOf<T Owner::*> {
  using type = T;
};

constexpr bool IsNumberForm(RecordForm form) {
  return form == RecordForm::Number || form == RecordForm::Kilobytes || form == RecordForm::TimeLeft ||
         form == RecordForm::TimeUsed || form == RecordForm::TimeAdjusted;
}

// The form suits the field's type and the width: a text into a text, a flag of two bytes into a
// bool, an integer of 1, 2 or 4 bytes into a number.
template <typename Carried>
constexpr bool FormFits(const RecordField<Carried>& row) {
  return std::visit(
      [&](auto field) {
        using Field = decltype(field);
        if constexpr (std::is_same_v<Field, std::monostate>) {
          return false;
        } else {
          using T = typename MemberOf<Field>::type;
          if constexpr (std::is_same_v<T, std::string>) {
            if (row.form == RecordForm::DateYymmdd) return row.width == 6;
            return row.form == RecordForm::Text || row.form == RecordForm::Trimmed ||
                   row.form == RecordForm::NulTrimmed || row.form == RecordForm::LeftAligned;
          } else if constexpr (std::is_same_v<T, bool>) {
            return row.form == RecordForm::Flag && row.width == 2;
          } else {
            if (row.form == RecordForm::Digits) return true;
            if (row.form == RecordForm::TimeAdjusted || row.form == RecordForm::Kilobytes) return row.width == 2;
            return IsNumberForm(row.form) && (row.width == 1 || row.width == 2 || row.width == 4);
          }
        }
      },
      row.field);
}

// Bytes offset..offset+width of a record, as far as it has them.
inline std::string_view Bytes(std::string_view record, size_t offset, size_t width) {
  return offset > record.size() ? std::string_view() : record.substr(offset, width);
}

}  // namespace record_table

// Every row lies inside the record, no two rows share a byte, and each row's form suits its
// field: a table that passes is read and written without a byte outside the record.
template <typename Carried, size_t N>
constexpr bool RecordFieldsFit(const RecordField<Carried> (&table)[N], size_t recordSize) {
  for (size_t n = 0; n < N; ++n) {
    const RecordField<Carried>& row = table[n];
    if (row.width == 0 || row.offset + row.width > recordSize || !record_table::FormFits(row)) return false;
    for (size_t m = 0; m < n; ++m)
      if (row.offset < table[m].offset + table[m].width && table[m].offset < row.offset + row.width) return false;
  }
  return true;
}

// A little-endian integer of width 1 (a byte's value), 2 or 4 (signed) bytes at offset.
inline int32_t RecordNumber(std::string_view record, size_t offset, size_t width) {
  std::string_view bytes = record_table::Bytes(record, offset, width);
  uint32_t value = 0;
  for (size_t n = 0; n < bytes.size(); ++n) value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[n])) << (8 * n);
  if (width == 2) return static_cast<int16_t>(value);
  return static_cast<int32_t>(value);
}
// The low width bytes of value, little-endian.
inline std::string RecordNumberBytes(long long value, size_t width) {
  std::string out(width, '\0');
  for (size_t n = 0; n < width; ++n)
    out[n] = static_cast<char>((static_cast<unsigned long long>(value) >> (8 * n)) & 0xff);
  return out;
}
// A text cut or padded with spaces to the width.
inline std::string RecordText(std::string_view text, size_t width) {
  std::string out(text.substr(0, width));
  out.resize(width, ' ');
  return out;
}
// Boards on Linux fill their records with NUL bytes before they write their strings into them;
// a NUL is read as padding, like a space.
inline std::string NulsAsBlanks(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\0', ' ');
  return out;
}

namespace record_table {

inline void Take(RecordForm form, std::string_view bytes, size_t, std::string& to) {
  switch (form) {
    case RecordForm::Trimmed: to = TrimBlanks(bytes); break;
    case RecordForm::NulTrimmed: to = TrimBlanks(NulsAsBlanks(bytes)); break;
    case RecordForm::DateYymmdd: {
      const std::string yymmdd = TrimBlanks(bytes);
      const auto part = [&](size_t from) { return from < yymmdd.size() ? yymmdd.substr(from, 2) : std::string(); };
      to = part(2) + "-" + part(4) + "-" + part(0);
      break;
    }
    default: to = std::string(bytes);
  }
}
inline void Take(RecordForm, std::string_view bytes, size_t, bool& to) { to = bytes == "-1"; }
template <typename Number>
requires std::is_integral_v<Number> &&
    (!std::is_same_v<Number, bool>)void Take(RecordForm form, std::string_view bytes, size_t width, Number& to) {
  if (form == RecordForm::Digits) {
    to = sizeof(Number) == 2 ? Int16Value(bytes) : static_cast<Number>(Int32Value(bytes));
    return;
  }
  const int32_t value = RecordNumber(bytes, 0, width);
  to = static_cast<Number>(form == RecordForm::Kilobytes ? value * 1024 : value);
}

template <typename Carried>
std::string Written(const RecordField<Carried>& row, const Session&, const std::string& held) {
  return RecordText(row.form == RecordForm::LeftAligned ? TrimBlanks(held) : held, row.width);
}
template <typename Carried>
std::string Written(const RecordField<Carried>& row, const Session&, bool held) {
  return RecordText(UntrimmedNumber(held ? -1 : 0), row.width);
}
template <typename Carried, typename Number>
requires std::is_integral_v<Number> &&(!std::is_same_v<Number, bool>)std::string
    Written(const RecordField<Carried>& row, const Session& session, Number held) {
  long long value = held;
  switch (row.form) {
    case RecordForm::Digits: return RecordText(TrimmedNumber(held), row.width);
    case RecordForm::Kilobytes: value = held / 1024; break;
    case RecordForm::TimeLeft: value = session.time.timeRemaining; break;
    case RecordForm::TimeUsed: value = session.time.minutesUsed; break;
    case RecordForm::TimeAdjusted:
      value = std::clamp<long long>(session.time.timeAdjust + value, INT16_MIN, INT16_MAX);
      break;
    default: break;
  }
  return RecordNumberBytes(value, row.width);
}

}  // namespace record_table

// Takes the fields of the rows the mode reads from record, which holds the whole record.
template <typename Carried, size_t N>
void ReadRecordFields(const RecordField<Carried> (&table)[N], std::string_view record, RecordModes mode,
                      Session& session, Carried& carried) {
  for (const RecordField<Carried>& row : table) {
    if (!(row.readIn & mode)) continue;
    std::visit(
        [&](auto field) {
          if constexpr (!std::is_same_v<decltype(field), std::monostate>)
            record_table::Take(row.form, record_table::Bytes(record, row.offset, row.width), row.width,
                               drop_field::Slot(session, carried, field));
        },
        row.field);
  }
}

// Puts the rows the mode writes into record (the whole record, as read); the other bytes stay.
template <typename Carried, size_t N>
void WriteRecordFields(const RecordField<Carried> (&table)[N], const Session& session, const Carried& carried,
                       RecordModes mode, std::string& record) {
  for (const RecordField<Carried>& row : table) {
    if (!(row.writtenIn & mode)) continue;
    std::visit(
        [&](auto field) {
          if constexpr (!std::is_same_v<decltype(field), std::monostate>)
            record.replace(row.offset, row.width,
                           record_table::Written(row, session, drop_field::Slot(session, carried, field)));
        },
        row.field);
  }
}

// Record 1 of the file at path (at most maxBytes of it read) overlaid with record, the file's
// later bytes kept (a 15.x PCBOARD.SYS's newer fields, USERS.SYS's conference pointers).
inline void WriteRecordOne(const std::string& path, std::string_view record, size_t maxBytes) {
  std::string bytes = FileReadBytesIfPresent(path, maxBytes).value_or(std::string());
  if (bytes.size() < record.size()) bytes.resize(record.size(), '\0');
  bytes.replace(0, record.size(), record);
  FileWriteWhole(path, bytes);
}
