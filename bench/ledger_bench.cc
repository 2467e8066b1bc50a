// The daily-limit decision's file work as a caller meets it: under the ledger lock, the limit
// file read, the ledger read, the caller found, the count raised and the ledger rewritten whole
// (a temporary file, fsync and a rename), at ledger sizes from a quiet board to a very busy one.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/ledger.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

class ScratchFolder {
 public:
  ScratchFolder() {
    char tmpl[] = "/tmp/quotar_bench_XXXXXX";
    dir_ = mkdtemp(tmpl);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  ~ScratchFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }

 private:
  std::string dir_;
  std::filesystem::path previous_;
};

void BM_AdmitKnownCaller(benchmark::State& state) {
  ScratchFolder folder;
  ClockUseFake(ClockTime{2026, 12, 20, 12, 0, 0, 0});
  NewDayReset(1e9f);
  Ledger ledger = ReadLedger();
  for (int64_t i = 0; i < state.range(0); ++i)
    ledger.records.push_back(LedgerRecord{"Caller " + std::to_string(i), ClockDateText(), 1});
  ledger.recordCount = static_cast<float>(ledger.records.size());
  WriteLedger(ledger);
  const std::string last = "Caller " + std::to_string(state.range(0) - 1);
  for (auto _ : state) {
    FileLock lock(kLedgerLockFile);
    float limit = 0;
    std::string date;
    ReadLimitFile(limit, date);
    Ledger now = ReadLedger();
    int position = FindCaller(now, last);
    if (position == 0) state.SkipWithError("caller not found");
    ++now.records[position - 1].count;
    WriteLedger(now);
  }
  state.SetItemsProcessed(state.iterations());
  ClockUseReal();
}
BENCHMARK(BM_AdmitKnownCaller)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
