#include "app/ledger.h"

#include <charconv>
#include <cmath>

#include "dropfiles/numbers.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace {

constexpr char kLimitFile[] = "quotar.sys";
constexpr char kLedgerFile[] = "quotar.dat";
constexpr char kRefusalFile[] = "day.lim";
constexpr char kPlaceholderName[] = "Nobody";
constexpr char kCrLf[] = "\r\n";
constexpr int16_t kErrTypeMismatch = 13;

// The items of a text file as the door reads them: blanks before an item are skipped; a quoted
// item runs to the next double quote (commas inside belong to it) and is taken without the
// quotes; an unquoted item runs to the next comma; a line end separates items like a comma.
// A line end also closes a quote left open, so one damaged line cannot swallow the next.
// An empty line holds no item.
std::vector<std::string> ReadItems(const std::string& path) {
  std::vector<std::string> items;
  for (const std::string& line : FileReadLines(path)) {
    size_t pos = 0;
    bool afterComma = false;
    for (;;) {
      while (pos < line.size() && line[pos] == ' ') ++pos;
      if (pos == line.size()) {
        if (afterComma) items.emplace_back();
        break;
      }
      size_t comma;
      if (line[pos] == '"') {
        const size_t close = line.find('"', pos + 1);
        const size_t end = close == std::string::npos ? line.size() : close;
        items.push_back(line.substr(pos + 1, end - pos - 1));
        comma = end == line.size() ? std::string::npos : line.find(',', end + 1);
      } else {
        comma = line.find(',', pos);
        items.push_back(line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
      }
      if (comma == std::string::npos) break;
      pos = comma + 1;
      afterComma = true;
    }
  }
  return items;
}

// A number item must start with a number; a text there means the file is not ours.
double NumberItem(const std::string& item, const std::string& what) {
  size_t i = 0;
  while (i < item.size() && item[i] == ' ') ++i;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) ++i;
  if (i < item.size() && item[i] == '.') ++i;
  if (i == item.size() || item[i] < '0' || item[i] > '9') Fail(kErrTypeMismatch, what + " is not a number");
  const double value = NumericValue(item);
  if (!std::isfinite(value)) Fail(kErrOverflow, what + " is out of range");
  return value;
}

std::string Quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  out += text;
  out += '"';
  return out;
}

struct NameEscape {
  char byte;
  char letter;
};
// Byte 127 leads the escapes: no board lets a caller type it, so every name without these five
// bytes, which is every name a ledger held before, is stored byte for byte as it was.
constexpr char kNameEscape = '\x7f';
constexpr NameEscape kNameEscapes[] = {
    {'"', 'q'}, {'\r', 'r'}, {'\n', 'n'}, {'\x1a', 'z'}, {kNameEscape, 'd'},
};

}  // namespace

std::string LimitText(float limit) {
  if (limit == 0) return "0";  // never "-0"
  // The shortest decimal that reads back as the same limit, without an exponent.
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, limit, std::chars_format::fixed);
  if (result.ec != std::errc{}) return "0";
  return std::string(text, result.ptr);
}

std::string LedgerName(std::string_view userName) {
  std::string stored;
  stored.reserve(userName.size());
  for (char c : userName) {
    bool escaped = false;
    for (const NameEscape& escape : kNameEscapes) {
      if (c == escape.byte) {
        stored += kNameEscape;
        stored += escape.letter;
        escaped = true;
        break;
      }
    }
    if (!escaped) stored += c;
  }
  return stored;
}

void ReadLimitFile(float& limit, std::string& ledgerDate) {
  const std::vector<std::string> items = ReadItems(kLimitFile);
  if (items.size() < 2) Fail(kErrInputPastEnd, std::string(kLimitFile) + " ends before the ledger date");
  limit = static_cast<float>(NumberItem(items[0], std::string(kLimitFile) + " limit"));
  if (!std::isfinite(limit)) Fail(kErrOverflow, std::string(kLimitFile) + " limit is out of range");
  ledgerDate = items[1];
}

// The ledger goes first: a crash between the two writes then leaves yesterday's date in the limit
// file and the next run resets again, never today's date over yesterday's counts.
void NewDayReset(float limit) {
  const std::string today = Quoted(ClockDateText());
  FileWriteWhole(kLedgerFile, std::string("1") + kCrLf + Quoted(kPlaceholderName) + "," + today + ",0" + kCrLf);
  FileWriteWhole(kLimitFile, LimitText(limit) + kCrLf + today + kCrLf);
}

// A count line that promises more records than follow reads the records there are; the table
// grows with the file, never with the promise, so an absurd count costs nothing.
Ledger ReadLedger() {
  const std::vector<std::string> items = ReadItems(kLedgerFile);
  if (items.empty()) Fail(kErrInputPastEnd, std::string(kLedgerFile) + " has no record count");
  const double promised = NumberItem(items[0], std::string(kLedgerFile) + " record count");
  Ledger ledger;
  size_t next = 1;
  for (double position = 1; position <= promised && next < items.size(); ++position) {
    if (items.size() - next < 3)
      Fail(kErrInputPastEnd, std::string(kLedgerFile) + " record " + std::to_string(ledger.records.size() + 1) + " is cut short");
    LedgerRecord record;
    record.name = items[next];
    record.date = items[next + 1];
    record.count = ToInt32(NumberItem(items[next + 2], std::string(kLedgerFile) + " use count"));
    ledger.records.push_back(std::move(record));
    next += 3;
  }
  ledger.recordCount = static_cast<float>(ledger.records.size());
  return ledger;
}

int FindCaller(const Ledger& ledger, const std::string& name) {
  const std::string stored = LedgerName(name);
  for (size_t i = 0; i < ledger.records.size(); ++i)
    if (ledger.records[i].name == stored) return static_cast<int>(i + 1);
  return 0;
}

// The count line states the records that follow, whatever recordCount says.
void WriteLedger(const Ledger& ledger) {
  std::string out = TrimmedNumber(static_cast<long long>(ledger.records.size())) + kCrLf;
  for (const LedgerRecord& record : ledger.records) {
    out += Quoted(record.name);
    out += ',';
    out += Quoted(record.date);
    out += ',';
    out += TrimmedNumber(record.count);
    out += kCrLf;
  }
  FileWriteWhole(kLedgerFile, out);
}

void WriteRefusalFlag() { FileWriteWhole(kRefusalFile, Quoted(ClockDateText()) + kCrLf); }
