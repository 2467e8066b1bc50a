// The limit file and the ledger together: the input is cut into quotar.sys, quotar.dat and a
// caller's name.
// - A ledger the door reads and writes back reads the same, records in order; so does one with a
//   count changed and a caller added (the write that copies untouched records from the buffer);
//   FindCaller finds the first record of the name's stored form.
// - A caller the day's decision lets in is in the ledger with the count it says, and the next
//   run finds that caller again (never a new caller twice in a day).
// A DoorFailure from a read of the input's files is a sound refusal; from a file the door wrote
// it is a finding.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ledger.h"
#include "platform/clock.h"
#include "tests/fuzz/fuzz_harness.h"

namespace {

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "does not hold: %s\nquotar.dat now:\n", what);
  for (char c : FuzzReadFile("quotar.dat")) {
    if (c == '\n' || (c >= ' ' && c < 127)) std::fputc(c, stderr);
    else std::fprintf(stderr, "\\x%02x", static_cast<unsigned char>(c));
  }
  std::abort();
}

struct Record {
  std::string name, date;
  int32_t count = 0;
  bool operator==(const Record&) const = default;
};

std::vector<Record> Records(const Ledger& ledger) {
  std::vector<Record> records;
  for (size_t i = 0; i < ledger.size(); ++i)
    records.push_back({std::string(ledger[i].name), std::string(ledger[i].date), ledger[i].count});
  return records;
}

int FirstOf(const std::vector<Record>& records, const std::string& stored) {
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].name == stored) return static_cast<int>(i + 1);
  return 0;
}

void RoundTrip(const std::string& name) {
  std::vector<Record> records;
  {
    Ledger ledger;
    try {
      ledger = ReadLedger();
    } catch (const DoorFailure&) {
      return;
    }
    records = Records(ledger);
    Check(FindCaller(ledger, name) == FirstOf(records, LedgerName(name)), "FindCaller finds the first record");
    WriteLedger(ledger);
  }
  const Ledger again = ReadLedger();
  Check(Records(again) == records, "a ledger written back reads the same");

  // A count changed and a caller added, as a run does.
  Ledger changed = ReadLedger();
  if (!records.empty()) {
    const size_t at = name.size() % records.size();
    const int32_t count = records[at].count == 7 ? 8 : 7;
    changed.SetCount(at, count);
    records[at].count = count;
  }
  changed.Add(LedgerName(name), ClockDateText(), 1);
  records.push_back({LedgerName(name), ClockDateText(), 1});
  WriteLedger(changed);
  Check(Records(ReadLedger()) == records, "a ledger with a count changed and a caller added reads the same");
}

void Decide(const std::string& name) {
  const auto none = [] {};
  const DayDecision first = DecideAndRecord(name, none, 0);
  Check(!first.interrupted, "nothing interrupts the lock wait");
  if (first.problem || first.verdict == Verdict::Refused) return;
  Check(first.verdict == Verdict::NewCaller || first.verdict == Verdict::KnownCaller, "a verdict");
  const Ledger ledger = ReadLedger();
  const int position = FindCaller(ledger, name);
  Check(position > 0, "a caller let in is in the ledger");
  const int32_t count = ledger[position - 1].count;
  if (first.verdict == Verdict::NewCaller) Check(count == 1, "a new caller's count is 1");
  Check(ReadLimitFile().date == ClockDateText(), "the limit file holds today");

  const DayDecision second = DecideAndRecord(name, none, 0);
  Check(!second.problem, "the door's own files read back");
  Check(second.verdict != Verdict::NewCaller, "a caller let in is found again");
  if (second.verdict == Verdict::KnownCaller) {
    const Ledger after = ReadLedger();
    Check(FindCaller(after, name) == position, "the caller keeps the place");
    Check(after[position - 1].count == std::min<int64_t>(int64_t{count} + 1, INT32_MAX), "one more use counted");
  } else {
    Check(static_cast<double>(count) >= static_cast<double>(first.limit), "refused only at the limit");
    Check(FileExists("day.lim"), "a refusal leaves the flag file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The fake clock's day is 01-31-1993.
  const std::string today = "3\r\n\"01-31-1993\"\r\n";
  const std::string ledger =
      "3\r\n\"Nobody\",\"01-31-1993\",0\r\n\"JOHN SMITH\",\"01-31-1993\",2\r\n"
      "\"JANE DOE\",\"01-31-1993\",3\r\n";
  FuzzSeed("known", FuzzJoin({today, ledger, "JOHN SMITH"}));
  FuzzSeed("at-limit", FuzzJoin({today, ledger, "JANE DOE"}));
  FuzzSeed("new-day", FuzzJoin({"2.5\r\n\"01-30-1993\"\r\n", ledger, "NEW CALLER"}));
  FuzzSeed("hand-edited", FuzzJoin({"-1,01-31-1993\n", "2\n Nobody , 01-31-1993 , 0\nBIG \"JJ\" JOE,\"01-31-1993\",5\n",
                                    "BIG \"JJ\" JOE"}));
  FuzzSeed("escaped", FuzzJoin({today, "1\r\n\"A\x7fqB\",\"01-31-1993\",1\r\n", "A\"B"}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReset();
  std::vector<std::string> parts = FuzzSplit(data, size, 3);
  FuzzWriteFile("quotar.sys", parts[0]);
  FuzzWriteFile("quotar.dat", parts[1]);
  RoundTrip(parts[2]);
  FuzzWriteFile("quotar.dat", parts[1]);
  Decide(parts[2]);
  return 0;
}
