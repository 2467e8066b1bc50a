#pragma once
// The daily limit's three files in the current directory: the limit file "quotar.sys", the use
// ledger "quotar.dat" and the refusal flag file "day.lim".
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct LedgerRecord {
  std::string name;
  std::string date;   // MM-DD-YYYY
  int32_t count = 0;
};

struct Ledger {
  float recordCount = 0;
  std::vector<LedgerRecord> records;  // position 1 is records[0]
};

void ReadLimitFile(float& limit, std::string& ledgerDate);
void NewDayReset(float limit);
Ledger ReadLedger();
int FindCaller(const Ledger& ledger, const std::string& name);  // 1-based position, 0 for none
void WriteLedger(const Ledger& ledger);
void WriteRefusalFlag();

// The advisory lock that keeps the runs of a board's nodes apart from the limit-file read to the
// last write of a run: a file of its own beside the ledger, since a rename replaces the ledger.
constexpr char kLedgerLockFile[] = "quotar.lck";
// The limit in the limit file's form: "3", "2.5", "-1".
std::string LimitText(float limit);
// A caller's name in the form the ledger stores and LedgerRecord::name holds (FindCaller compares
// through it): a name the format can hold stays as it is; a double quote, CR, LF, Ctrl-Z and
// byte 127 are escaped.
std::string LedgerName(std::string_view userName);
