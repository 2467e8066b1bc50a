// The door as a process while it waits and chats: processor time and wake-ups at the continue
// prompt with nobody typing, the caller's key-to-echo time in a chat, and the peak memory of a
// whole run. These take real time (the idle one a minute per case by default; QUOTAR_BENCH_IDLE_S
// sets it, in whole half-minutes) and measure the built quotar beside this binary (or
// QUOTAR_BINARY).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/door_run.h"

namespace {

constexpr char kPrompt[] = "to Continue";
constexpr char kF10[] = "\x1b[21~";  // xterm's F10, as terminfo gives it

constexpr double kRefreshPeriodS = 30;  // the status refresh at :00 and :30 of the wall clock

// The idle window: whole refresh periods, so that however it falls on the clock it holds the same
// number of refreshes (a window shorter than a period could hold none and read 0 wake-ups).
double IdleSeconds() {
  const char* set = getenv("QUOTAR_BENCH_IDLE_S");
  const double asked = set ? atof(set) : 60.0;
  return kRefreshPeriodS * std::max(1.0, std::ceil(asked / kRefreshPeriodS - 1e-9));
}

// Seconds until the wall clock is offset seconds past its next :00 or :30 mark. A window that
// starts there has every refresh well inside it, none on its edges.
double SecondsToMarkPlus(double offset) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const double inPeriod = std::fmod(static_cast<double>(now.tv_sec % 60) + now.tv_nsec / 1e9, kRefreshPeriodS);
  const double wait = offset - inPeriod;
  return wait > 0 ? wait : wait + kRefreshPeriodS;
}

// Processor time and wake-ups of a door left at its continue prompt, local or with a caller on a
// pseudo-terminal, with the sysop's terminal drawn or none. A wake-up is a voluntary context
// switch of the process: every sleep it returns from is one. The door sleeps until the next
// moment something can change (the status refresh at :00 and :30, the inactivity limit; on a
// tty line also the two idle refresh windows, at 50 and 110 idle seconds, whose two-second
// pauses add four wake-ups each). The window is whole half-minutes that start a second after a
// :00 or :30 mark, so it holds one status refresh per half-minute (refresh_marks counts them).
void BM_IdleAtContinuePrompt(benchmark::State& state) {
  const bool local = state.range(0) == 1;
  const bool console = state.range(1) == 1;
  const double seconds = IdleSeconds();
  for (auto _ : state) {
    bench::DoorRun door(local, console);
    if (!door.WaitFor(kPrompt, local)) {
      state.SkipWithError("the door did not reach its continue prompt");
      return;
    }
    door.Drain(0.5);  // let the first drawing settle
    const auto windowStart = std::chrono::steady_clock::now() + std::chrono::duration<double>(SecondsToMarkPlus(1.0));
    for (auto now = std::chrono::steady_clock::now(); now < windowStart; now = std::chrono::steady_clock::now())
      door.Drain(std::min(0.5, std::chrono::duration<double>(windowStart - now).count()));
    const double cpuBefore = door.CpuSeconds();
    const double runBefore = door.ScheduledSeconds();
    const long sleepsBefore = door.Status("voluntary_ctxt_switches");
    const long preemptedBefore = door.Status("nonvoluntary_ctxt_switches");
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    for (auto now = start; now < end; now = std::chrono::steady_clock::now())
      door.Drain(std::min(0.5, std::chrono::duration<double>(end - now).count()));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double ticks = door.CpuSeconds() - cpuBefore;
    const double run = door.ScheduledSeconds() - runBefore;
    const long sleeps = door.Status("voluntary_ctxt_switches") - sleepsBefore;
    const long preempted = door.Status("nonvoluntary_ctxt_switches") - preemptedBefore;
    state.SetIterationTime(elapsed);
    state.counters["cpu_s"] = run;  // on a processor, from schedstat
    state.counters["cpu_s_per_60s"] = run * 60.0 / elapsed;
    state.counters["utime_stime_s"] = ticks;  // the clock-tick figure of /proc/<pid>/stat
    state.counters["cpu_percent"] = 100.0 * run / elapsed;
    state.counters["wakeups_per_s"] = static_cast<double>(sleeps) / elapsed;  // returns from sleep
    state.counters["wakeups_per_min"] = static_cast<double>(sleeps) * 60.0 / elapsed;
    state.counters["preempted_per_s"] = static_cast<double>(preempted) / elapsed;
    state.counters["refresh_marks"] = std::floor(elapsed / kRefreshPeriodS + 1e-9);
    door.Type(local ? door.ConsoleFd() : door.CallerFd(), "\r");
    door.WaitExit();
  }
}
// A local session without a console has nobody to serve and ends at once: no such case here.
BENCHMARK(BM_IdleAtContinuePrompt)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({0, 0})
    ->ArgNames({"local", "console"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// Time from a caller's key written on the pseudo-terminal to its echo coming back, in a chat.
void BM_ChatEchoLatency(benchmark::State& state) {
  bench::DoorRun door(false);
  if (!door.WaitFor(kPrompt, false) || !door.WaitFor(kPrompt, true)) {
    state.SkipWithError("the door did not reach its continue prompt");
    return;
  }
  door.Type(door.ConsoleFd(), kF10);
  if (!door.WaitFor("Sysop CHAT active at", false)) {
    state.SkipWithError("the chat did not open");
    return;
  }
  door.Drain(0.3);
  std::vector<double> samples;
  int typed = 0;
  for (auto _ : state) {
    // Letters in a row, a line end now and then so no line wraps.
    const bool endLine = ++typed % 60 == 0;
    const std::string key = endLine ? "\r" : std::string(1, static_cast<char>('a' + typed % 26));
    const std::string echo = endLine ? "\r\n" : key + "\x1b[0m";
    door.CallerBytes().clear();
    const auto start = std::chrono::steady_clock::now();
    door.Type(door.CallerFd(), key);
    if (!door.WaitFor(echo, false, 2)) {
      state.SkipWithError("no echo");
      return;
    }
    const double latency = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(latency);
    samples.push_back(latency);
  }
  std::sort(samples.begin(), samples.end());
  if (!samples.empty()) {
    state.counters["median_ms"] = 1000 * samples[samples.size() / 2];
    state.counters["p99_ms"] = 1000 * samples[samples.size() * 99 / 100];
    state.counters["max_ms"] = 1000 * samples.back();
  }
  door.Type(door.ConsoleFd(), "\x1b");
  door.WaitFor("Sysop CHAT ended at", false);
  door.Type(door.CallerFd(), "\r");
  door.Drain(0.5);
  door.Type(door.CallerFd(), "\r");
  door.WaitExit();
}
BENCHMARK(BM_ChatEchoLatency)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Peak resident memory of a whole door run with the sysop's terminal drawn, from the title to
// the farewell and the drop file written back.
void BM_WholeRunPeakMemory(benchmark::State& state) {
  for (auto _ : state) {
    bench::DoorRun door(false);
    if (!door.WaitFor(kPrompt, false) || !door.WaitFor(kPrompt, true)) {
      state.SkipWithError("the door did not reach its continue prompt");
      return;
    }
    const long hwmAtPrompt = door.Status("VmHWM");
    door.Type(door.CallerFd(), "\r");
    const long maxRssKb = door.WaitExit();
    state.counters["VmHWM_at_prompt_kB"] = static_cast<double>(hwmAtPrompt);
    state.counters["ru_maxrss_kB"] = static_cast<double>(maxRssKb);
  }
}
BENCHMARK(BM_WholeRunPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
