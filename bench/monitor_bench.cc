// The monitor socket's cost to a door left at its continue prompt: wake-ups and processor time
// with the socket off (DOOR_MONITOR=none), open with nobody attached, and with one monitor
// attached that watches an unchanging page. The socket open and idle must cost nothing: the
// same wake-ups as with it off. Real time, like the idle benchmark (QUOTAR_BENCH_IDLE_S).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/door_run.h"
#include "platform/monitor_server.h"

namespace {

constexpr char kPrompt[] = "to Continue";

double IdleSeconds() {
  const char* set = getenv("QUOTAR_BENCH_IDLE_S");
  return set ? std::max(1.0, atof(set)) : 60.0;
}

enum Setting { kSocketOff = 0, kSocketIdle = 1, kOneWatching = 2 };

// A monitor by the protocol itself, reading whatever the door sends.
std::unique_ptr<MonitorConnection> Watch(const std::string& path) {
  MonitorDialResult result;
  int fd = -1;
  for (int tries = 0; tries < 100 && fd < 0; ++tries) {
    fd = MonitorDial(path, result);
    if (fd < 0) usleep(20000);
  }
  if (fd < 0) return nullptr;
  auto link = std::make_unique<MonitorConnection>(fd);
  link->Send(MonitorHello{MonitorMode::Attach});
  return link;
}

void Read(MonitorConnection* link) {
  if (!link) return;
  std::vector<MonitorMessage> got;
  link->Receive(got);
}

void BM_IdleWithMonitorSocket(benchmark::State& state) {
  const Setting setting = static_cast<Setting>(state.range(0));
  const double seconds = IdleSeconds();
  for (auto _ : state) {
    std::vector<std::string> env;
    if (setting == kSocketOff) env.push_back("DOOR_MONITOR=none");
    bench::DoorRun door(false, false, env);
    if (!door.WaitFor(kPrompt, false)) {
      state.SkipWithError("the door did not reach its continue prompt");
      return;
    }
    std::unique_ptr<MonitorConnection> monitor;
    if (setting == kOneWatching) {
      monitor = Watch((door.Folder() / "monitor" / MonitorSocketName(1)).string());
      if (!monitor) {
        state.SkipWithError("no monitor socket");
        return;
      }
    }
    door.Drain(0.5);
    Read(monitor.get());
    const double runBefore = door.ScheduledSeconds();
    const long sleepsBefore = door.Status("voluntary_ctxt_switches");
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds)) {
      door.Drain(0.5);
      Read(monitor.get());
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double run = door.ScheduledSeconds() - runBefore;
    const long sleeps = door.Status("voluntary_ctxt_switches") - sleepsBefore;
    state.SetIterationTime(elapsed);
    state.counters["cpu_s_per_60s"] = run * 60.0 / elapsed;
    state.counters["wakeups_per_min"] = static_cast<double>(sleeps) * 60.0 / elapsed;
    monitor.reset();
    door.Type(door.CallerFd(), "\r");
    door.WaitExit();
  }
}
BENCHMARK(BM_IdleWithMonitorSocket)
    ->ArgName("monitor")  // 0: socket off, 1: socket open, nobody attached, 2: one monitor attached
    ->DenseRange(0, 2)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
