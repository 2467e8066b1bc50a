// The daily-limit decision as a caller meets it, for a known and a new caller, at ledger sizes
// from a quiet board to a very busy one (10, 1 000, 100 000 and 1 000 000 records):
// - in-process: the decision itself, as the door makes it: under the ledger lock the limit file
//   and the ledger read, the caller found, the count raised or the record added, the ledger
//   rewritten whole (a temporary file, fsync, rename, the folder fsynced). A run is a fresh
//   process whose big buffers are pages new from the kernel, each faulted in when first touched;
//   a loop in one process would reuse the pages the iteration before freed (glibc raises its
//   mmap threshold after the first big free, and keeps freed heap). So the threshold is pinned at
//   glibc's start-up value and the freed memory is handed back to the kernel between iterations,
//   outside the timing: each iteration pays the page faults a run pays;
// - as a whole process: the built quotar (beside this binary, or QUOTAR_BINARY) run headless as
//   a board runs it for a caller on plain pipes with no console (DOOR_CONSOLE=none): start, the
//   verdict, the caller's Enter at the continue prompt, the exit. Each run is a cold process, so
//   its page faults count; peak_kb is its peak resident size, and peak_over_file the part of it
//   above a run on a 10-record ledger, in units of the ledger file's size.
// BM_LedgerFileFloor is the same file read whole and written back whole, nothing decided: the
// part of the decision's time that is the disk's.
// The known caller is the last record (the whole table is searched); a new caller has a name the
// ledger has never held. The limit file holds today's date, so no run starts a new day.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/ledger.h"
#include "bench/door_run.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace {

class ScratchFolder {
 public:
  ScratchFolder() {
    char tmpl[] = "/tmp/quotar_ledger_bench_XXXXXX";
    dir_ = mkdtemp(tmpl);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  ~ScratchFolder() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

std::string CallerName(int64_t i) { return "Caller " + std::to_string(i); }

// Big allocations are mapped afresh and unmapped when freed, as in a process that has just
// started (128 KiB is glibc's start-up threshold; setting it also stops glibc raising it).
void MapBigBuffersAfresh() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }

// What the iteration freed goes back to the kernel, outside the timing, so that the next one
// faults its pages in again.
void HandFreedMemoryBack(benchmark::State& state) {
  state.PauseTiming();
  malloc_trim(0);
  state.ResumeTiming();
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The limit file and a ledger of records records (the placeholder and records - 1 callers, each
// with one pass today), as the door writes them; the ledger's size in bytes.
size_t WriteBoardFiles(const std::filesystem::path& folder, int64_t records) {
  const std::string today = ClockDateText();  // the real clock: the door's run uses it too
  std::ofstream limit(folder / "quotar.sys", std::ios::binary);
  limit << "1000000000\r\n\"" << today << "\"\r\n";
  std::string ledger = std::to_string(records) + "\r\n\"Nobody\",\"" + today + "\",0\r\n";
  ledger.reserve(static_cast<size_t>(records) * 32);
  for (int64_t i = 1; i < records; ++i) ledger += "\"" + CallerName(i) + "\",\"" + today + "\",1\r\n";
  std::ofstream(folder / "quotar.dat", std::ios::binary) << ledger;
  return ledger.size();
}

void BM_LedgerDecision(benchmark::State& state) {
  const bool newCaller = state.range(0) == 1;
  const int64_t records = state.range(1);
  ScratchFolder folder;
  const size_t fileBytes = WriteBoardFiles(folder.Path(), records);
  const std::string known = CallerName(records - 1);
  int64_t newcomers = 0;
  MapBigBuffersAfresh();
  malloc_trim(0);
  const long faultsBefore = MinorFaults();
  for (auto _ : state) {
    const std::string name = newCaller ? "Newcomer " + std::to_string(++newcomers) : known;
    {
      const DayDecision decision = DecideAndRecord(
          name, [] {}, kLockWaitMs);
      if (decision.problem || decision.verdict != (newCaller ? Verdict::NewCaller : Verdict::KnownCaller)) {
        state.SkipWithError("the decision went another way");
        return;
      }
    }
    HandFreedMemoryBack(state);
  }
  state.counters["ledger_kb"] = static_cast<double>(fileBytes) / 1024.0;
  state.counters["page_faults"] =
      benchmark::Counter(static_cast<double>(MinorFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LedgerDecision)
    ->ArgNames({"new", "records"})
    ->ArgsProduct({{0, 1}, {10, 1000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond);

// The floor under any decision that reads the ledger once and writes it once: the same file
// read whole and rewritten whole (temporary file, fsync, rename, folder fsync), nothing parsed.
void BM_LedgerFileFloor(benchmark::State& state) {
  ScratchFolder folder;
  const size_t fileBytes = WriteBoardFiles(folder.Path(), state.range(0));
  MapBigBuffersAfresh();
  malloc_trim(0);
  for (auto _ : state) {
    {
      const std::string bytes = FileReadBytes("quotar.dat");
      FileWriteWhole("quotar.dat", bytes);
    }
    HandFreedMemoryBack(state);
  }
  state.counters["ledger_kb"] = static_cast<double>(fileBytes) / 1024.0;
}
BENCHMARK(BM_LedgerFileFloor)
    ->ArgName("records")
    ->Arg(10)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

// A DOOR.SYS for a caller on the line (COM1:, which stdio serves) of the given name.
std::string DoorSysFor(const std::string& userName) {
  std::string text = bench::DoorSysText();
  const std::string placeholder = "JANE CALLER";
  text.replace(text.find(placeholder), placeholder.size(), userName);
  return text;
}

constexpr char kKnownVerdict[] = "Updating your user record";
constexpr char kNewVerdict[] = "Opening new record for";

// One headless run of the door in folder for userName, whose verdict must show; its peak
// resident size in kB, taken at the continue prompt, when the ledger's work is done.
long HeadlessRun(const std::filesystem::path& folder, const std::string& userName, const char* verdict) {
  std::ofstream(folder / "DOOR.SYS", std::ios::binary) << DoorSysFor(userName);
  bench::HeadlessDoor door(folder, (folder / "QUOTAR.CFG").string());
  if (!door.WaitFor("to Continue")) throw std::runtime_error("the door did not reach its continue prompt");
  if (door.Sent().find(verdict) == std::string::npos) throw std::runtime_error("the decision went another way");
  const long peak = door.PeakSoFarKb();
  door.Type("\r");
  door.WaitExit();
  return peak;
}

long BaselinePeakKb() {
  static const long baseline = [] {
    ScratchFolder folder;
    WriteBoardFiles(folder.Path(), 10);
    std::ofstream(folder.Path() / "QUOTAR.CFG", std::ios::binary)
        << (folder.Path() / "DOOR.SYS").string() << "\r\nTHE CASTLE\r\nJOHN\r\nDOE\r\n";
    long lowest = 0;
    for (int i = 0; i < 5; ++i) {
      const long peak = HeadlessRun(folder.Path(), CallerName(9), kKnownVerdict);
      lowest = lowest == 0 ? peak : std::min(lowest, peak);
    }
    return lowest;
  }();
  return baseline;
}

void BM_LedgerDecisionWholeRun(benchmark::State& state) {
  const bool newCaller = state.range(0) == 1;
  const int64_t records = state.range(1);
  ScratchFolder folder;
  const size_t fileBytes = WriteBoardFiles(folder.Path(), records);
  std::ofstream(folder.Path() / "QUOTAR.CFG", std::ios::binary)
      << (folder.Path() / "DOOR.SYS").string() << "\r\nTHE CASTLE\r\nJOHN\r\nDOE\r\n";
  const std::string known = CallerName(records - 1);
  const long baseline = BaselinePeakKb();
  int64_t newcomers = 0;
  long peak = 0;
  try {
    for (auto _ : state) {
      const std::string name = newCaller ? "NEWCOMER " + std::to_string(++newcomers) : known;
      peak = std::max(peak, HeadlessRun(folder.Path(), name, newCaller ? kNewVerdict : kKnownVerdict));
    }
  } catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
    return;
  }
  state.counters["ledger_kb"] = static_cast<double>(fileBytes) / 1024.0;
  state.counters["peak_kb"] = static_cast<double>(peak);
  state.counters["peak_over_file"] = static_cast<double>(peak - baseline) * 1024.0 / static_cast<double>(fileBytes);
}
BENCHMARK(BM_LedgerDecisionWholeRun)
    ->ArgNames({"new", "records"})
    ->ArgsProduct({{0, 1}, {10, 1000, 100000, 1000000}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
