#pragma once
// The numbered line table behind the line-oriented drop files (DORINFOx.DEF, CHAIN.TXT,
// CALLINFO.BBS, SFDOORS.DAT, USERINFO.DAT, TRIBBS.SYS). One row per plain line: the field the
// reader fills and the field the writer puts back, as text or as a number. Lines with a rule of
// their own (speed codes, ports, flags, kept lines) are handled by the family's code beside its
// table. Writers build their lines from a const session and never change it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/door_session.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/numbers.h"
#include "platform/clock.h"
#include "platform/failure.h"

struct DropLine {
  int line = 0;
  std::string DoorSession::*text = nullptr;
  int16_t DoorSession::*number16 = nullptr;
  int32_t DoorSession::*number32 = nullptr;
  int16_t DoorSession::*written16 = nullptr;  // written back in place of number16 (the time left)
  bool untrimmed = false;                     // a blank before a non-negative number
};

// Every row names a line the family reads and writes.
template <size_t N>
constexpr bool LinesWithin(const DropLine (&table)[N], size_t limit) {
  for (const DropLine& row : table)
    if (row.line < 1 || static_cast<size_t>(row.line) > limit) return false;
  return true;
}

inline void ReadTableLines(std::span<const DropLine> table, const DropLines& lines, DoorSession& s) {
  for (const DropLine& row : table) {
    const std::string& text = lines[row.line];
    if (row.text) s.*row.text = text;
    else if (row.number16) s.*row.number16 = Int16Value(text);
    else if (row.number32) s.*row.number32 = Int32Value(text);
  }
}

inline void WriteTableLines(std::span<const DropLine> table, const DoorSession& s,
                            std::vector<std::string>& out) {
  for (const DropLine& row : table) {
    if (row.text) {
      out[row.line] = s.*row.text;
      continue;
    }
    long long value = row.number32 ? s.*row.number32 : s.*(row.written16 ? row.written16 : row.number16);
    out[row.line] = row.untrimmed ? UntrimmedNumber(value) : TrimmedNumber(value);
  }
}

// Lines 1..limit of the drop file; a failure to read it is logged under the family's tag.
inline DropLines ReadFamilyLines(const std::string& path, size_t limit, bool trimBlanks, int16_t tag) {
  try {
    return ReadDropLines(path, limit, trimBlanks);
  } catch (DoorFailure& failure) {
    if (failure.tag == 0) failure.tag = tag;
    throw;
  }
}

// Lines 1..count of out (out[0] is unused) written as the new drop file.
inline void WriteFamilyLines(const std::string& path, const std::vector<std::string>& out, size_t count) {
  WriteDropLines(path, std::vector<std::string>(out.begin() + 1, out.begin() + 1 + count));
}

// The first five characters of the time of day, HH:MM.
inline std::string CurrentHourMinute() { return ClockTimeText().substr(0, 5); }

// Minute of the day of a call-start text: the number of its first two characters times 60 plus
// the number of its last two ("14:05" gives 845, "9:15" gives 555).
inline int16_t CallStartMinuteOf(std::string_view text) {
  std::string_view last = text.size() > 2 ? text.substr(text.size() - 2) : text;
  return ToInt16(Int16Value(text.substr(0, 2)) * 60.0 + Int16Value(last));
}

// The time of day as the call start, for the families that carry none.
inline void CallStartNow(DoorSession& s) {
  s.callStartText = CurrentHourMinute();
  s.callStartMinute = CallStartMinuteOf(s.callStartText);
}
