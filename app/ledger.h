#pragma once
// The daily limit's three files in the current directory: the limit file "quotar.sys", the use
// ledger "quotar.dat" and the refusal flag file "day.lim". A run reads the ledger once, decides,
// and writes it once, all under the ledger lock; the screens follow once the lock is gone.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/door_error.h"

// A caller's record as the ledger gives it: views into the ledger, valid until it next changes.
struct LedgerRecord {
  std::string_view name;  // the stored form (LedgerName)
  std::string_view date;  // MM-DD-YYYY
  int32_t count = 0;
};

// The ledger as read: the file's bytes in one buffer and a table of records that points into
// it, so a million callers cost the file once plus four bytes each. A count changed or a
// record added is kept beside the buffer, and the write copies every untouched record in the
// door's own form straight from it.
class Ledger {
 public:
  size_t size() const { return slots_.size() + added_.size(); }
  LedgerRecord operator[](size_t index) const;  // position 1 is [0]
  void SetCount(size_t index, int32_t count);
  void Add(std::string storedName, std::string date, int32_t count);  // after the others

 private:
  // A slot is the offset in bytes_ of a record's name (just after its opening quote) when the
  // record is in the door's own form, whose date and count are read back from there when asked
  // for: four bytes a record. A record read by the item rules (a hand-edited line) has kParsed
  // set and the index of its fields in parsed_.
  static constexpr uint32_t kParsed = uint32_t{1} << 31;
  struct Parsed {
    uint32_t nameAt = 0, nameSize = 0, dateAt = 0, dateSize = 0;
    int32_t count = 0;
  };
  struct Added {
    std::string name, date;
    int32_t count = 0;
  };
  friend Ledger ReadLedger();
  friend int FindCaller(const Ledger& ledger, std::string_view name);
  friend void WriteLedger(const Ledger& ledger);

  std::string bytes_;
  std::vector<uint32_t> slots_;
  std::vector<Parsed> parsed_;
  std::vector<Added> added_;
  std::vector<std::pair<uint32_t, int32_t>> changed_;  // slots whose count changed since the read, and to what
  // Every slot stands in bytes_ as the door writes it, back to back from recordsAt_ to
  // recordsEnd_: the write then copies those bytes around the changed slots.
  bool asWritten_ = true;
  size_t recordsAt_ = 0, recordsEnd_ = 0;
};

struct LimitFile {
  float limit = 0;
  std::string date;  // the day the ledger counts, as the file holds it
};

LimitFile ReadLimitFile();
void WriteLimitFile(float limit, std::string_view date);
Ledger ReadLedger();  // a count line that promises more records than follow reads those there are
Ledger NewDayLedger(std::string_view today);  // the placeholder record alone
// The new day's two writes, the ledger first: a crash between them leaves yesterday's date in
// the limit file and the next run resets again, never today's date over yesterday's counts.
void NewDayReset(float limit, const Ledger& ledger, std::string_view today);
int FindCaller(const Ledger& ledger, std::string_view name);  // 1-based position, 0 for none
void WriteLedger(const Ledger& ledger);                       // the count line states the records that follow
void WriteRefusalFlag(std::string_view today);

// The advisory lock that keeps the runs of a board's nodes apart from the limit-file read to the
// last write of a run: a file of its own beside the ledger, since a rename replaces the ledger.
constexpr char kLedgerLockFile[] = "quotar.lck";
// The limit in the limit file's form: "3", "2.5", "-1".
std::string LimitText(float limit);
// A caller's name in the form the ledger stores and LedgerRecord::name holds (FindCaller compares
// through it): a name the format can hold stays as it is; a double quote, CR, LF, Ctrl-Z and
// byte 127 are escaped.
std::string LedgerName(std::string_view userName);

// Line tags of the error log for the ledger's own problems, apart from the kit's.
constexpr int16_t kTagLock = 100, kTagReadLimit = 101, kTagReset = 102, kTagReadLedger = 103, kTagWriteLedger = 104,
                  kTagRefusalFlag = 105;

enum class Verdict { Undecided, NewCaller, KnownCaller, Refused };

// The step that failed: its error (DeviceTimeout when another node kept the lock past the wait's
// bound), its tag, and what the door was doing ("write quotar.dat"). busy: another node held the
// lock past the bound.
struct LedgerProblem {
  DoorError error = DoorError::PathFileAccess;
  int16_t tag = 0;
  std::string_view what;
  bool busy = false;
  std::string detail;  // the failure's own words, for a notice the sysop needs (DoorError::NotCurrent)
};

struct DayDecision {
  Verdict verdict = Verdict::Undecided;  // Undecided: a problem came before the verdict
  float limit = 0;
  std::optional<LedgerProblem> problem;  // nothing after the failed step was written
  bool interrupted = false;              // a hang-up or termination ended the lock wait: nothing read or written
  std::string lockNotShared;             // the lock's word that the folder does not share locks, or ""
};

// The day's decision for one caller and its writes, under the lock, which another node may hold
// for up to lockWaitMs. stepBoundary runs before the lock wait and again before the first write,
// so a hang-up seen there (which ends the door) leaves the files as they were.
DayDecision DecideAndRecord(std::string_view userName, const std::function<void()>& stepBoundary, int64_t lockWaitMs);
