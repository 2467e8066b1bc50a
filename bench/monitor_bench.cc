// The monitor socket's cost to a door left at its continue prompt: wake-ups and processor time
// with the socket off (DOOR_MONITOR=none), open with nobody attached, and with one monitor
// attached that watches an unchanging page. The socket open and idle must cost nothing: the
// same wake-ups as with it off. Real time, like the idle benchmark (QUOTAR_BENCH_IDLE_S).
// And what a door pays once at its start for its socket: the folder checked on its descriptor,
// the bind in a private folder and the rename into place, with node-N.sock free or held by a
// live door of the same node number (the door then takes node-N-2.sock).
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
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

void BM_MonitorStartAndStop(benchmark::State& state) {
  const bool taken = state.range(0) == 1;
  char tmpl[] = "/tmp/quotar_monitor_bench_XXXXXX";
  const std::string folder = std::string(mkdtemp(tmpl)) + "/monitor";
  int live = -1;
  if (taken) {
    MonitorStart(folder, 1);  // makes the folder; the live door below holds node-1.sock
    MonitorStop();
    live = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address;
    MonitorSocketAddress(folder + "/" + MonitorSocketName(1), address);
    if (bind(live, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(live, 64) != 0) {
      state.SkipWithError("no live socket to hold node-1.sock");
      return;
    }
  }
  for (auto _ : state) {
    if (!MonitorStart(folder, 1)) {
      state.SkipWithError("no monitor socket");
      break;
    }
    MonitorStop();
    // The live door answers the probe's connect, as a door's wait would.
    for (int probe; live >= 0 && (probe = accept(live, nullptr, nullptr)) >= 0;) close(probe);
  }
  if (live >= 0) close(live);
  std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
}
BENCHMARK(BM_MonitorStartAndStop)
    ->ArgName("node_taken")  // 0: node-1.sock free, 1: held by a live door (node-1-2.sock taken)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
