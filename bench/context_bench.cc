// What the benchmarks' report says of the benchmark library itself. The system's Google Benchmark
// (Debian's libbenchmark) is built by the distribution's CMake build type "None": optimised with
// the distribution's flags (-O2), but without NDEBUG, so it prints "Library was built as DEBUG".
// That warning is about its assertions, not its optimisation; and every figure here is a
// millisecond-scale run of files and processes, or a time taken by the benchmark itself
// (SetIterationTime), which those assertions do not move. No release build is offered by the
// system; this line says which library the figures came from.
#include <benchmark/benchmark.h>

#include <string>

#ifndef DOOR_BENCHMARK_BUILD
#define DOOR_BENCHMARK_BUILD "unknown"
#endif
#ifndef DOOR_BENCHMARK_VERSION
#define DOOR_BENCHMARK_VERSION "unknown"
#endif

namespace {

std::string LibraryNote() {
  const std::string build = DOOR_BENCHMARK_BUILD;
  std::string note = "Google Benchmark " DOOR_BENCHMARK_VERSION ", build type " + build;
  if (build == "NONE") {
    note += " (a distribution build: optimised, assertions on; its DEBUG warning is about those)";
  } else if (build == "DEBUG") {
    note += " (unoptimised: its own timing code is slower; the figures in ms are still sound)";
  }
  return note;
}

// Before main: the library's main reads the context when it starts.
const bool kNoted = [] {
  benchmark::AddCustomContext("benchmark_library", LibraryNote());
  return true;
}();

}  // namespace
