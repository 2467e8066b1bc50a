#include "app/ledger.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ReadLimitFile(float& limit, std::string& ledgerDate) {}
void NewDayReset(float limit) {}
Ledger ReadLedger() { return {}; }
int FindCaller(const Ledger& ledger, const std::string& name) { return {}; }
void WriteLedger(const Ledger& ledger) {}
void WriteRefusalFlag() {}
