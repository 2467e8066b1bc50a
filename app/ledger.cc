#include "app/ledger.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>

#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "session/numbers.h"

namespace {

constexpr char kLimitFile[] = "quotar.sys";
constexpr char kLedgerFile[] = "quotar.dat";
constexpr char kRefusalFile[] = "day.lim";
constexpr char kPlaceholderName[] = "Nobody";
constexpr char kCrLf[] = "\r\n";
// The fewest bytes a record can take (",,0" and a line end): a count line promising more
// records than that allows is not believed when the table is reserved.
constexpr size_t kLeastRecordBytes = 4;

// A text file's bytes up to a Ctrl-Z, which ends a text file.
std::string_view TextOf(std::string_view bytes) {
  const size_t eof = bytes.find('\x1a');
  return eof == std::string_view::npos ? bytes : bytes.substr(0, eof);
}

// The items of a text file as the door reads them: blanks before an item are skipped; a quoted
// item runs to the next double quote (commas inside belong to it) and is taken without the
// quotes; an unquoted item runs to the next comma; a line end (CR LF, a lone CR or a lone LF)
// separates items like a comma. A line end also closes a quote left open, so one damaged line
// cannot swallow the next. An empty line holds no item. The items are views into the text.
class ItemReader {
 public:
  explicit ItemReader(std::string_view text) : text_(text) {}

  bool Next(std::string_view& item) {
    for (;;) {
      if (!inLine_) {
        if (pos_ >= text_.size()) return false;
        lineEnd_ = pos_;
        while (lineEnd_ < text_.size() && text_[lineEnd_] != '\r' && text_[lineEnd_] != '\n') ++lineEnd_;
        inLine_ = true;
        afterComma_ = false;
      }
      while (pos_ < lineEnd_ && text_[pos_] == ' ') ++pos_;
      if (pos_ == lineEnd_) {
        const bool trailingEmpty = afterComma_;
        EndLine();
        if (trailingEmpty) {
          item = text_.substr(lineEnd_, 0);
          return true;
        }
        continue;
      }
      const std::string_view line = text_.substr(0, lineEnd_);
      size_t comma;
      if (line[pos_] == '"') {
        const size_t close = line.find('"', pos_ + 1);
        const size_t end = close == std::string_view::npos ? lineEnd_ : close;
        item = line.substr(pos_ + 1, end - pos_ - 1);
        comma = end == lineEnd_ ? std::string_view::npos : line.find(',', end + 1);
      } else {
        comma = line.find(',', pos_);
        item = line.substr(pos_, (comma == std::string_view::npos ? lineEnd_ : comma) - pos_);
      }
      if (comma == std::string_view::npos) {
        EndLine();
      } else {
        pos_ = comma + 1;
        afterComma_ = true;
      }
      return true;
    }
  }

  bool AtLineStart() const { return !inLine_; }
  size_t Position() const { return pos_; }
  void SkipLinesTo(size_t pos) { pos_ = pos; }  // pos: the start of a line

 private:
  void EndLine() {
    pos_ = lineEnd_;
    if (pos_ < text_.size()) {
      pos_ += (text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ? 2 : 1;
    }
    inLine_ = false;
  }

  std::string_view text_;
  size_t pos_ = 0;
  size_t lineEnd_ = 0;
  bool inLine_ = false;
  bool afterComma_ = false;
};

// A number item must start with a number; a text there means the file is not ours.
double NumberItem(std::string_view item, const char* file, const char* what) {
  size_t i = 0;
  while (i < item.size() && item[i] == ' ') ++i;
  if (i < item.size() && (item[i] == '+' || item[i] == '-')) ++i;
  if (i < item.size() && item[i] == '.') ++i;
  if (i == item.size() || item[i] < '0' || item[i] > '9')
    Fail(DoorError::TypeMismatch, std::string(file) + " " + what + " is not a number");
  const double value = NumericValue(item);
  if (!std::isfinite(value)) Fail(DoorError::Overflow, std::string(file) + " " + what + " is out of range");
  return value;
}

// The place of the first byte at or after from that begins or ends an item of the door's own
// form (the double quote and the line ends), text.size() when none is left.
size_t NextStop(std::string_view text, size_t from) {
  while (from < text.size() && text[from] != '"' && text[from] != '\r' && text[from] != '\n') ++from;
  return from;
}

struct WrittenRecord {
  size_t nameAt, nameSize, dateAt, dateSize;
  int32_t count;
};

// Records exactly as WriteLedger writes them, one line after another from the line start at:
// "name","date",count and CR LF, neither text holding a quote or a line end, the count in its
// shortest decimal form. The item rules read such a line to the same three items; reading it
// straight is the path every record the door wrote takes. Takes records while they hold and
// fewer than most are taken, and returns where the first line that does not hold begins.
template <typename Take>
size_t ReadWrittenRecords(std::string_view text, size_t at, uint64_t most, Take&& take) {
  const size_t size = text.size();
  for (uint64_t taken = 0; taken < most; ++taken) {
    if (at >= size || text[at] != '"') break;
    const size_t nameEnd = NextStop(text, at + 1);
    if (nameEnd + 2 >= size || text[nameEnd] != '"' || text[nameEnd + 1] != ',' || text[nameEnd + 2] != '"') break;
    const size_t dateEnd = NextStop(text, nameEnd + 3);
    if (dateEnd + 1 >= size || text[dateEnd] != '"' || text[dateEnd + 1] != ',') break;
    const size_t lineEnd = NextStop(text, dateEnd + 2);
    if (lineEnd + 1 >= size || text[lineEnd] != '\r' || text[lineEnd + 1] != '\n') break;
    const size_t digitsAt = dateEnd + 2;
    const size_t digits = lineEnd - digitsAt;
    if (digits == 0 || digits > 10 || (digits > 1 && text[digitsAt] == '0')) break;
    int64_t count = 0;
    size_t i = digitsAt;
    while (i < lineEnd && text[i] >= '0' && text[i] <= '9') count = count * 10 + (text[i++] - '0');
    if (i != lineEnd || count > std::numeric_limits<int32_t>::max()) break;
    take(WrittenRecord{at + 1, nameEnd - at - 1, nameEnd + 3, dateEnd - nameEnd - 3, static_cast<int32_t>(count)});
    at = lineEnd + 2;
  }
  return at;
}

void AppendRecord(std::string& out, std::string_view name, std::string_view date, int32_t count) {
  out += '"';
  out += name;
  out += "\",";
  // A date holding a double quote came from an unquoted item of a hand-edited line (a quoted
  // item ends at its quote), which holds no comma and starts with no blank: written unquoted it
  // reads back as it was. Quoted, the quote would end it.
  if (date.find('"') == std::string_view::npos) {
    out += '"';
    out += date;
    out += "\",";
  } else {
    out += date;
    out += ',';
  }
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, count);
  out.append(digits, result.ptr);
  out += kCrLf;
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
constexpr NameEscape kQuoteEscape = {'"', 'q'};
constexpr NameEscape kNameEscapes[] = {
    kQuoteEscape, {'\r', 'r'}, {'\n', 'n'}, {'\x1a', 'z'}, {kNameEscape, 'd'},
};

// A name item read by the item rules in the form the ledger stores. Only an unquoted item of a
// hand-edited line can hold a double quote (a quoted one ends at its quote; no item holds a line
// end or a Ctrl-Z): it is escaped as LedgerName escapes it, so the caller of that name is found,
// and the record is written back in a form that reads as the same name. A byte 127 stands as
// the escape it is in the door's own form.
bool NeedsStoredForm(std::string_view item) { return item.find('"') != std::string_view::npos; }
void AppendStoredForm(std::string& out, std::string_view item) {
  for (char c : item) {
    if (c == kQuoteEscape.byte) {
      out += kNameEscape;
      out += kQuoteEscape.letter;
    } else {
      out += c;
    }
  }
}

// The shortest decimal without an exponent that reads back as the same float, the closest to
// it among those as short, a whole number in full.
std::string ShortestFixed(float value) {
  char digits[64];  // the largest float takes 39 digits, the smallest 45 decimals and "-0."
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed);
  return std::string(digits, result.ptr);
}

// Under the ledger lock the files it guards are read as they are now, though a network file
// system's client may have cached an older version, and written with the identity by which the
// next holder knows them. Without the lock (a test, a tool) they are plain files.
std::string ReadGuarded(const char* name, size_t maxBytes) {
  if (FileLock* lock = FileLockHeldOn(kLedgerLockFile)) return FileReadCurrent(name, maxBytes, *lock);
  return FileReadBytes(name, maxBytes);
}
void WriteGuarded(const char* name, std::span<const std::string_view> pieces) {
  if (FileLock* lock = FileLockHeldOn(kLedgerLockFile)) return FileWriteWhole(name, pieces, *lock);
  FileWriteWhole(name, pieces);
}

// A huge limit must not carry a count past the 32-bit range.
int32_t OneMore(int32_t count) { return count < std::numeric_limits<int32_t>::max() ? count + 1 : count; }

}  // namespace

LedgerRecord Ledger::operator[](size_t index) const {
  if (index >= slots_.size()) {
    const Added& added = added_[index - slots_.size()];
    return {added.name, added.date, added.count};
  }
  const std::string_view bytes = bytes_;
  const uint32_t slot = slots_[index];
  LedgerRecord record;
  if ((slot & kParsed) != 0) {
    const Parsed& parsed = parsed_[slot & ~kParsed];
    record = {bytes.substr(parsed.nameAt, parsed.nameSize), bytes.substr(parsed.dateAt, parsed.dateSize), parsed.count};
  } else {
    // "name","date",count CR LF, as ReadWrittenRecords found it: neither text holds a quote.
    const size_t nameEnd = bytes.find('"', slot);
    const size_t dateAt = nameEnd + 3, dateEnd = bytes.find('"', dateAt);
    const size_t digitsAt = dateEnd + 2, digitsEnd = bytes.find('\r', digitsAt);
    record.name = bytes.substr(slot, nameEnd - slot);
    record.date = bytes.substr(dateAt, dateEnd - dateAt);
    std::from_chars(bytes.data() + digitsAt, bytes.data() + digitsEnd, record.count);
  }
  for (const auto& [at, count] : changed_)
    if (at == index) record.count = count;
  return record;
}

void Ledger::SetCount(size_t index, int32_t count) {
  if (index >= slots_.size()) {
    added_[index - slots_.size()].count = count;
    return;
  }
  if ((*this)[index].count == count) return;
  for (auto& [at, changedTo] : changed_) {
    if (at != index) continue;
    changedTo = count;
    return;
  }
  changed_.emplace_back(static_cast<uint32_t>(index), count);
}

void Ledger::Add(std::string storedName, std::string date, int32_t count) {
  added_.push_back(Added{std::move(storedName), std::move(date), count});
}

std::string LimitText(float limit) {
  if (limit == 0) return "0";  // never "-0"
  return ShortestFixed(limit);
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

LimitFile ReadLimitFile() {
  // Two lines: one of the size of a drop file is not the door's.
  const std::string bytes = ReadGuarded(kLimitFile, kLineFileMaxBytes);
  ItemReader reader(TextOf(bytes));
  std::string_view limitItem, dateItem;
  if (!reader.Next(limitItem) || !reader.Next(dateItem))
    Fail(DoorError::InputPastEnd, std::string(kLimitFile) + " ends before the ledger date");
  LimitFile file;
  file.limit = static_cast<float>(NumberItem(limitItem, kLimitFile, "limit"));
  if (!std::isfinite(file.limit)) Fail(DoorError::Overflow, std::string(kLimitFile) + " limit is out of range");
  file.date = dateItem;
  return file;
}

void WriteLimitFile(float limit, std::string_view date) {
  const std::string text = LimitText(limit) + kCrLf + Quoted(date) + kCrLf;
  const std::string_view pieces[] = {text};
  WriteGuarded(kLimitFile, pieces);
}

Ledger ReadLedger() {
  Ledger ledger;
  ledger.bytes_ = ReadGuarded(kLedgerFile, kFileReadMaxBytes);
  const std::string_view text = TextOf(ledger.bytes_);
  if (text.size() >= Ledger::kParsed) Fail(DoorError::OutOfMemory, std::string(kLedgerFile) + " is too large");
  ItemReader reader(text);
  std::string_view countItem;
  if (!reader.Next(countItem)) Fail(DoorError::InputPastEnd, std::string(kLedgerFile) + " has no record count");
  const double promised = NumberItem(countItem, kLedgerFile, "record count");
  // The table grows with the file, never with the promise, so an absurd count costs nothing.
  if (promised >= 1 && promised <= static_cast<double>(text.size() / kLeastRecordBytes))
    ledger.slots_.reserve(static_cast<size_t>(promised));
  ledger.asWritten_ = reader.AtLineStart();
  ledger.recordsAt_ = ledger.recordsEnd_ = reader.Position();
  const auto offset = [&](std::string_view item) {
    return static_cast<uint32_t>(item.empty() ? 0 : item.data() - text.data());
  };
  // Names rewritten in the stored form, kept after the file's bytes once the reading is done.
  std::string storedNames;
  std::vector<std::pair<size_t, size_t>> storedAt;  // parsed record, offset in storedNames
  // As many records as the count line promises (its whole part), or as the file holds.
  const uint64_t promisedRecords = promised < 1         ? 0
                                   : promised >= 0x1p63 ? uint64_t{1} << 63
                                                        : static_cast<uint64_t>(promised);
  uint64_t records = 0;
  while (records < promisedRecords) {
    if (reader.AtLineStart()) {
      const size_t from = reader.Position();
      const size_t to =
          ReadWrittenRecords(text, from, promisedRecords - records, [&ledger, &records](const WrittenRecord& record) {
            ledger.slots_.push_back(static_cast<uint32_t>(record.nameAt));
            ++records;
          });
      if (to != from) {
        reader.SkipLinesTo(to);
        ledger.recordsEnd_ = to;
        continue;
      }
    }
    ++records;
    std::string_view name, date, count;
    if (!reader.Next(name)) break;
    if (!reader.Next(date) || !reader.Next(count))
      Fail(DoorError::InputPastEnd,
           std::string(kLedgerFile) + " record " + std::to_string(ledger.slots_.size() + 1) + " is cut short");
    ledger.asWritten_ = false;
    uint32_t nameSize = static_cast<uint32_t>(name.size());
    if (NeedsStoredForm(name)) {
      storedAt.emplace_back(ledger.parsed_.size(), storedNames.size());
      AppendStoredForm(storedNames, name);
      nameSize = static_cast<uint32_t>(storedNames.size() - storedAt.back().second);
    }
    ledger.slots_.push_back(Ledger::kParsed | static_cast<uint32_t>(ledger.parsed_.size()));
    ledger.parsed_.push_back({offset(name), nameSize, offset(date), static_cast<uint32_t>(date.size()),
                              ToInt32(NumberItem(count, kLedgerFile, "use count"))});
  }
  if (!storedAt.empty()) {
    const size_t base = ledger.bytes_.size();
    if (base + storedNames.size() > std::numeric_limits<uint32_t>::max())
      Fail(DoorError::OutOfMemory, std::string(kLedgerFile) + " is too large");
    ledger.bytes_ += storedNames;
    for (const auto& [parsed, at] : storedAt) ledger.parsed_[parsed].nameAt = static_cast<uint32_t>(base + at);
  }
  return ledger;
}

Ledger NewDayLedger(std::string_view today) {
  Ledger ledger;
  ledger.Add(kPlaceholderName, std::string(today), 0);
  return ledger;
}

void NewDayReset(float limit, const Ledger& ledger, std::string_view today) {
  WriteLedger(ledger);
  // The day begins with the limit file's date: it must not reach the disk before the reset.
  FileSyncGatheredFolders();
  WriteLimitFile(limit, today);
}

int FindCaller(const Ledger& ledger, std::string_view name) {
  const std::string stored = LedgerName(name);  // holds no double quote
  const std::string_view bytes = ledger.bytes_;
  for (size_t i = 0; i < ledger.slots_.size(); ++i) {
    const uint32_t slot = ledger.slots_[i];
    size_t at = slot, size = stored.size();
    if ((slot & Ledger::kParsed) != 0) {
      const Ledger::Parsed& parsed = ledger.parsed_[slot & ~Ledger::kParsed];
      at = parsed.nameAt;
      size = parsed.nameSize;
    } else if (at + size >= bytes.size() || bytes[at + size] != '"') {
      continue;  // a name in the door's own form ends at its closing quote
    }
    if (size == stored.size() && std::memcmp(bytes.data() + at, stored.data(), size) == 0)
      return static_cast<int>(i + 1);
  }
  for (size_t i = 0; i < ledger.added_.size(); ++i)
    if (ledger.added_[i].name == stored) return static_cast<int>(ledger.slots_.size() + i + 1);
  return 0;
}

void WriteLedger(const Ledger& ledger) {
  const std::string countLine = TrimmedNumber(static_cast<long long>(ledger.size())) + kCrLf;
  std::string written;  // the records not copied from the buffer, in the order they are written
  if (!ledger.asWritten_) {
    written.reserve(ledger.bytes_.size() + 64 * ledger.added_.size());
    for (size_t i = 0; i < ledger.size(); ++i) {
      const LedgerRecord record = ledger[i];
      AppendRecord(written, record.name, record.date, record.count);
    }
    const std::string_view pieces[] = {countLine, written};
    WriteGuarded(kLedgerFile, pieces);
    return;
  }
  // The untouched stretches of the buffer go out as they are; a changed slot ends one stretch.
  std::vector<uint32_t> changed;
  for (const auto& [slot, count] : ledger.changed_) changed.push_back(slot);
  std::sort(changed.begin(), changed.end());
  // Every slot is in the door's own form here, its name just after its line's opening quote.
  const auto lineStart = [&](size_t slot) { return static_cast<size_t>(ledger.slots_[slot]) - 1; };
  std::vector<size_t> writtenEnds;  // where each changed slot's text ends in written
  for (uint32_t slot : changed) {
    const LedgerRecord record = ledger[slot];
    AppendRecord(written, record.name, record.date, record.count);
    writtenEnds.push_back(written.size());
  }
  const size_t changedText = written.size();
  for (const Ledger::Added& added : ledger.added_) AppendRecord(written, added.name, added.date, added.count);

  const std::string_view bytes = ledger.bytes_;
  const std::string_view text = written;
  std::vector<std::string_view> pieces{countLine};
  size_t cursor = ledger.recordsAt_;
  size_t writtenAt = 0;
  for (size_t k = 0; k < changed.size(); ++k) {
    const uint32_t slot = changed[k];
    pieces.push_back(bytes.substr(cursor, lineStart(slot) - cursor));
    pieces.push_back(text.substr(writtenAt, writtenEnds[k] - writtenAt));
    writtenAt = writtenEnds[k];
    cursor = slot + 1 < ledger.slots_.size() ? lineStart(slot + 1) : ledger.recordsEnd_;
  }
  pieces.push_back(bytes.substr(cursor, ledger.recordsEnd_ - cursor));
  pieces.push_back(text.substr(changedText));
  WriteGuarded(kLedgerFile, pieces);
}

void WriteRefusalFlag(std::string_view today) { FileWriteWhole(kRefusalFile, Quoted(today) + kCrLf); }

DayDecision DecideAndRecord(std::string_view userName, const std::function<void()>& stepBoundary, int64_t lockWaitMs) {
  DayDecision decision;
  const auto failed = [&](const DoorFailure& failure, int16_t tag, std::string_view what) {
    decision.problem = LedgerProblem{failure.error, tag, what, false, failure.detail};
    return decision;
  };
  stepBoundary();
  FileLock lock;
  try {
    switch (lock.Acquire(kLedgerLockFile, lockWaitMs)) {
      case LockOutcome::Acquired: break;
      case LockOutcome::Interrupted: decision.interrupted = true; return decision;
      case LockOutcome::TimedOut:
        decision.problem = LedgerProblem{DoorError::DeviceTimeout, kTagLock, "lock quotar.lck", true, ""};
        return decision;
    }
  } catch (const DoorFailure& failure) {
    return failed(failure, kTagLock, "lock quotar.lck");
  }
  decision.lockNotShared = lock.LockNotShared();
  const std::string today = ClockDateText();
  LimitFile limitFile;
  try {
    limitFile = ReadLimitFile();
  } catch (const DoorFailure& failure) {
    return failed(failure, kTagReadLimit, "read quotar.sys");
  }
  decision.limit = limitFile.limit;
  // Any other date is a new day: a date is never compared as text for order.
  const bool newDay = limitFile.date != today;
  Ledger ledger;
  if (newDay) {
    ledger = NewDayLedger(today);
  } else {
    try {
      ledger = ReadLedger();
    } catch (const DoorFailure& failure) {
      return failed(failure, kTagReadLedger, "read quotar.dat");
    }
  }
  const int position = FindCaller(ledger, userName);
  if (position == 0) {
    decision.verdict = Verdict::NewCaller;
    ledger.Add(LedgerName(userName), today, 1);
  } else if (const int32_t count = ledger[position - 1].count;
             static_cast<double>(count) < static_cast<double>(limitFile.limit)) {
    decision.verdict = Verdict::KnownCaller;
    ledger.SetCount(position - 1, OneMore(count));
  } else {
    decision.verdict = Verdict::Refused;
  }

  stepBoundary();
  if (newDay) {
    // The reset and the caller's pass in one ledger write; until both files are written the
    // day has not begun, so nothing of the verdict is shown.
    try {
      NewDayReset(limitFile.limit, ledger, today);
    } catch (const DoorFailure& failure) {
      decision.verdict = Verdict::Undecided;
      return failed(failure, kTagReset, "reset the day's files");
    }
  } else if (decision.verdict != Verdict::Refused) {
    try {
      WriteLedger(ledger);
    } catch (const DoorFailure& failure) {
      return failed(failure, kTagWriteLedger, "write quotar.dat");
    }
  }
  if (decision.verdict == Verdict::Refused) {
    try {
      WriteRefusalFlag(today);
    } catch (const DoorFailure& failure) {
      return failed(failure, kTagRefusalFlag, "write day.lim");
    }
  }
  return decision;
}
