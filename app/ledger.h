#pragma once
// The daily limit's three files in the current directory: the limit file "quotar.sys", the use
// ledger "quotar.dat" and the refusal flag file "day.lim".
#include <cstdint>
#include <string>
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
