#include "dropfiles/record_table.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What a family might carry: one field of each kind a row can fill.
struct Probe {
  std::string text;
  int16_t small = 0;
  int32_t big = 0;
};

std::string Held(const DropField<Probe>& field, const Session& session, const Probe& probe) {
  return std::visit(
      [&](auto member) -> std::string {
        if constexpr (std::is_same_v<decltype(member), std::monostate>) {
          return "";
        } else {
          const auto& value = drop_field::Slot(session, probe, member);
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) return value;
          else if constexpr (std::is_same_v<std::decay_t<decltype(value)>, bool>) return value ? "true" : "false";
          else return std::to_string(value);
        }
      },
      field);
}

// Each form read from a record's bytes and written back into them: the integers little-endian in
// their width (a byte unsigned, two and four bytes signed) and cut to it when written, the texts
// padded with spaces, the time figures from the session.
TEST(RecordTableTest, FormsReadAndWriteTheirBytes) {
  using R = RecordForm;
  struct Case {
    const char* what;
    size_t width;
    DropField<Probe> field;
    R form;
    std::string bytes;
    std::string read;
    std::string written;  // empty: a form no writer uses
  } cases[] = {
      {"a byte is unsigned", 1, &Probe::big, R::Number, "\xff", "255", "\xff"},
      {"two bytes are signed", 2, &Probe::small, R::Number, "\xff\xff", "-1", "\xff\xff"},
      {"two bytes into 32 bits", 2, &Probe::big, R::Number, std::string("\x00\x80", 2), "-32768",
       std::string("\x00\x80", 2)},
      {"four bytes", 4, &Probe::big, R::Number, "\x01\x02\x03\x84", "-2080177663", "\x01\x02\x03\x84"},
      {"four bytes into 16 bits: the low 16, sign-extended back", 4, &Probe::small, R::Number,
       std::string("\xfe\xff\x01\x00", 4), "-2", "\xfe\xff\xff\xff"},
      {"kilobytes held as bytes", 2, &Probe::big, R::Kilobytes, std::string("\x32\x00", 2), "51200",
       std::string("\x32\x00", 2)},
      {"a digit", 1, &Probe::small, R::Digits, "7", "7", "7"},
      {"no digit", 1, &Probe::small, R::Digits, "x", "0", "0"},
      {"flag on", 2, &SysopSwitches::pageBell, R::Flag, "-1", "true", "-1"},
      {"flag off", 2, &SysopSwitches::pageBell, R::Flag, " 0", "false", " 0"},
      {"flag of another spelling", 2, &SysopSwitches::pageBell, R::Flag, "1 ", "false", " 0"},
      {"text as it stands", 4, &Probe::text, R::Text, std::string(" A\0 ", 4), std::string(" A\0 ", 4),
       std::string(" A\0 ", 4)},
      {"NULs are padding", 5, &Probe::text, R::NulTrimmed, std::string("Jo\0\0 ", 5), "Jo", "Jo   "},
      {"blanks trimmed, NULs kept", 4, &Probe::text, R::Trimmed, std::string(" J\0 ", 4), std::string("J\0", 2),
       std::string("J\0  ", 4)},
      {"left-aligned when written", 4, &Probe::text, R::LeftAligned, " FR ", " FR ", "FR  "},
      {"YYMMDD", 6, &Probe::text, R::DateYymmdd, "930130", "01-30-93", ""},
      {"time left from the session", 2, &Probe::small, R::TimeLeft, std::string("\x2d\x00", 2), "45",
       std::string("\x2a\x00", 2)},
      {"minutes used from the session", 2, &Probe::small, R::TimeUsed, std::string("\x03\x00", 2), "3",
       std::string("\x0b\x00", 2)},
      {"the sysop's minutes added", 2, &Probe::small, R::TimeAdjusted, std::string("\x0c\x00", 2), "12",
       std::string("\x70\x00", 2)},
      {"added within 16 bits", 2, &Probe::small, R::TimeAdjusted, "\xf8\x7f", "32760", "\xff\x7f"},
  };
  for (const Case& c : cases) {
    const RecordField<Probe> table[] = {{1, c.width, c.field, c.form, kEveryMode, kEveryMode}};
    const std::string record = "<" + c.bytes + ">";
    Session session;
    Probe probe;
    ReadRecordFields(table, record, kEveryMode, session, probe);
    EXPECT_EQ(Held(c.field, session, probe), c.read) << c.what;
    session.time.timeRemaining = 42;
    session.time.minutesUsed = 11;
    session.time.timeAdjust = 100;
    std::string written = record;
    WriteRecordFields(table, session, probe, kEveryMode, written);
    if (!c.written.empty()) {
      EXPECT_EQ(written, "<" + c.written + ">") << c.what;
    }
  }
}

// A row is read only in the modes it names and written only in those, and every byte no row
// writes stays as read.
TEST(RecordTableTest, ModesPickTheRowsAndTheOtherBytesStay) {
  constexpr RecordModes kA = 1, kB = 2;
  const RecordField<Probe> table[] = {
      {0, 2, &Probe::small, RecordForm::Number, kA, kB},
      {2, 3, &Probe::text, RecordForm::Text, kEveryMode, kNoMode},
  };
  const std::string record = std::string("\x05\x00", 2) + "abc!";
  for (RecordModes mode : {kA, kB}) {
    Session session;
    Probe probe;
    probe.small = 9;
    ReadRecordFields(table, record, mode, session, probe);
    EXPECT_EQ(probe.small, mode == kA ? 5 : 9) << int(mode);
    EXPECT_EQ(probe.text, "abc") << int(mode);
    probe.text = "xyz";
    std::string written = record;
    WriteRecordFields(table, session, probe, mode, written);
    EXPECT_EQ(written, (mode == kB ? std::string("\x09\x00", 2) : std::string("\x05\x00", 2)) + "abc!") << int(mode);
  }
}

// The check the families' tables pass at compile time refuses a table that would reach outside
// its record, share a byte between two rows, or read a form into a field it does not suit.
TEST(RecordTableTest, TablesThatDoNotFitTheirRecordAreRefused) {
  using R = RecordForm;
  struct Case {
    const char* what;
    RecordField<Probe> first, second;
    bool fits;
  } cases[] = {
      {"side by side", {0, 2, &Probe::small, R::Number}, {2, 8, &Probe::text}, true},
      {"the last byte", {0, 2, &Probe::small, R::Number}, {9, 1, &Probe::text}, true},
      {"past the end", {0, 2, &Probe::small, R::Number}, {9, 2, &Probe::text}, false},
      {"sharing a byte", {0, 3, &Probe::text}, {2, 2, &Probe::small, R::Number}, false},
      {"no width", {0, 2, &Probe::small, R::Number}, {4, 0, &Probe::text}, false},
      {"no field", {0, 2, &Probe::small, R::Number}, {4, 1, std::monostate{}}, false},
      {"a three-byte number", {0, 3, &Probe::big, R::Number}, {4, 1, &Probe::text}, false},
      {"a number into a text", {0, 2, &Probe::text, R::Number}, {4, 1, &Probe::text}, false},
      {"a text into a number", {0, 2, &Probe::small, R::Text}, {4, 1, &Probe::text}, false},
      {"a flag into a number", {0, 2, &Probe::small, R::Flag}, {4, 1, &Probe::text}, false},
      {"a flag of one byte", {0, 1, &SysopSwitches::pageBell, R::Flag}, {4, 1, &Probe::text}, false},
      {"kilobytes in four bytes", {0, 4, &Probe::big, R::Kilobytes}, {4, 1, &Probe::text}, false},
      {"a date of five bytes", {0, 5, &Probe::text, R::DateYymmdd}, {5, 1, &Probe::text}, false},
  };
  for (const Case& c : cases) {
    const RecordField<Probe> table[] = {c.first, c.second};
    EXPECT_EQ(RecordFieldsFit(table, 10), c.fits) << c.what;
  }
}

}  // namespace
