#pragma once
// The numbered line table behind every line-oriented drop file (DOOR.SYS, DORINFOx.DEF,
// CHAIN.TXT, CALLINFO.BBS, SFDOORS.DAT, USERINFO.DAT, TRIBBS.SYS). One row per plain line: the
// line number, the field it fills and is written back from (in the session or in what the family
// carries) and how. The field's type says the file's convention: a text as it stands, a number by
// its numeric value and written trimmed, a flag true for "Y" and written "Y" or "N". Lines with a
// rule of their own (speed codes, ports, other flag spellings) are handled by the family's code
// beside its table. Writers build their lines from a const session and never change it.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "dropfiles/drop_failure.h"
#include "dropfiles/drop_field.h"
#include "dropfiles/drop_lines.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "session/numbers.h"
#include "session/session.h"

enum class LineForm {
  Plain,
  LeftTrimmed,  // a text written back without its leading blanks
  Date,         // MM?DD?YY or MM?DD?YYYY read as MM-DD-YY, anything else as it stands; written as held
  TimeLeft,     // a number read into the field; written from the time left (session.time)
  TimeUsed,     // a number read into the field; written from the minutes used (session.time)
};

template <typename Carried>
struct DropLine {
  int line = 0;
  DropField<Carried> field;  // the field the line fills and is written from (drop_field.h)
  LineForm form = LineForm::Plain;
  bool untrimmed = false;  // a number written with a blank before it when not negative
};

// Every row names a line the family reads and writes.
template <typename Carried, size_t N>
constexpr bool LinesWithin(const DropLine<Carried> (&table)[N], size_t limit) {
  for (const DropLine<Carried>& row : table)
    if (row.line < 1 || static_cast<size_t>(row.line) > limit) return false;
  return true;
}

namespace line_table {

// Characters from..from+count-1 (1-based) of text, as far as it has them.
inline std::string Mid(std::string_view text, size_t from, size_t count) {
  return from > text.size() ? std::string() : std::string(text.substr(from - 1, count));
}
inline std::string Right(std::string_view text, size_t count) {
  return std::string(text.size() <= count ? text : text.substr(text.size() - count));
}

// Two digits, a separator, two digits, a separator, and two or four digits: the dates boards
// write (01/02/27, 01-02-2027). A line that is no date at all (WWIV's "Never." for a first call,
// an empty line) is kept as it stands, so that it goes back to the board as it came.
inline bool IsDateLine(std::string_view line) {
  if (line.size() != 8 && line.size() != 10) return false;
  for (size_t n = 0; n < line.size(); ++n) {
    const bool digit = line[n] >= '0' && line[n] <= '9';
    if (digit != (n != 2 && n != 5)) return false;
  }
  return true;
}

inline void Take(LineForm form, const std::string& line, std::string& to) {
  to = form == LineForm::Date && IsDateLine(line) ? Mid(line, 1, 2) + "-" + Mid(line, 4, 2) + "-" + Right(line, 2)
                                                  : line;
}
inline void Take(LineForm, const std::string& line, int16_t& to) { to = Int16Value(line); }
inline void Take(LineForm, const std::string& line, int32_t& to) { to = Int32Value(line); }
inline void Take(LineForm, const std::string& line, bool& to) { to = line == "Y"; }

template <typename Carried>
std::string Written(const DropLine<Carried>& row, const Session&, const std::string& held) {
  return row.form == LineForm::LeftTrimmed ? TrimLeadingBlanks(held) : held;
}
template <typename Carried, typename Number>
requires std::is_integral_v<Number> &&(!std::is_same_v<Number, bool>)std::string
    Written(const DropLine<Carried>& row, const Session& session, Number held) {
  long long value = row.form == LineForm::TimeLeft   ? session.time.timeRemaining
                    : row.form == LineForm::TimeUsed ? session.time.minutesUsed
                                                     : held;
  return row.untrimmed ? UntrimmedNumber(value) : TrimmedNumber(value);
}
template <typename Carried>
std::string Written(const DropLine<Carried>&, const Session&, bool held) {
  return held ? "Y" : "N";
}

}  // namespace line_table

template <typename Carried, size_t N>
void ReadTableLines(const DropLine<Carried> (&table)[N], const DropLines& lines, Session& session, Carried& carried) {
  for (const DropLine<Carried>& row : table) {
    std::visit(
        [&](auto field) {
          if constexpr (!std::is_same_v<decltype(field), std::monostate>)
            line_table::Take(row.form, lines[row.line], drop_field::Slot(session, carried, field));
        },
        row.field);
  }
}

// Fills out[line] (out[0] is unused) for every row.
template <typename Carried, size_t N>
void WriteTableLines(const DropLine<Carried> (&table)[N], const Session& session, const Carried& carried,
                     std::vector<std::string>& out) {
  for (const DropLine<Carried>& row : table) {
    std::visit(
        [&](auto field) {
          if constexpr (std::is_same_v<decltype(field), std::monostate>)
            out[row.line] = line_table::Written(row, session, 0);
          else out[row.line] = line_table::Written(row, session, drop_field::Slot(session, carried, field));
        },
        row.field);
  }
}

// A drop file that is not there is the reader's first failure; nothing is opened or created.
inline void RequireDropFile(const std::string& path) {
  if (!FileExists(path)) FailDrop(DropEnd::Missing, DoorError::FileNotFound, "drop file " + path + " is not there");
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
inline void CallStartNow(CallerFacts& caller) {
  caller.callStartText = CurrentHourMinute();
  caller.callStartMinute = CallStartMinuteOf(caller.callStartText);
}
