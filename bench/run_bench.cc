// A whole headless run of the door, as a board runs it for a caller on plain pipes with no
// console (DOOR_CONSOLE=none): start, the verdict for a known caller of a small ledger, the
// caller's Enter at the continue prompt, the exit. It is measured in one run against two others
// started the same way from the same folder:
// - /bin/true: what starting any process costs;
// - the floor (door_floor, bench/floor.c, built with the benchmark): the file work no run can do
//   without, as plain system calls (the limit file, the ledger and the drop file read; the ledger
//   and the drop file written back through a temporary file, fsync and rename; the folder fsynced).
// The three are run in turn, each iteration once, so that the machine's drift touches them
// alike. Counters: the median wall time of each (ms), the ratios door/floor, door/true and
// floor/true, the processor time of each (ms; free of the disk's fsync latency, which dominates
// the wall times), the peak resident size of each (kB, from /usr/bin/time: a process started by
// a big one inherits its resident size for a moment, so the benchmark itself cannot be the
// parent), and the system calls and fsyncs of each (strace -f -c, when strace is there).
// QUOTAR_BINARY names another door to measure (a build of another tree); DOOR_FLOOR the floor.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/door_run.h"
#include "platform/clock.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string BesideThis(const char* variable, const std::string& name) {
  if (const char* set = std::getenv(variable)) return set;
  return (fs::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// A board folder: the configuration file, DOOR.SYS for JANE CALLER, the limit file with today's
// date (no new day starts) and a limit no run reaches, and a ledger of ten callers, JANE CALLER
// the last of them.
class Board {
 public:
  Board() {
    char pattern[] = "/tmp/quotar_run_bench_XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    folder_ = pattern;
    const std::string today = ClockDateText();
    Write("QUOTAR.CFG", (folder_ / "DOOR.SYS").string() + "\r\nTHE CASTLE\r\nJOHN\r\nDOE\r\n");
    Write("DOOR.SYS", bench::DoorSysText());
    Write("quotar.sys", "1000000000\r\n\"" + today + "\"\r\n");
    std::string ledger = "10\r\n\"Nobody\",\"" + today + "\",0\r\n";
    for (int i = 1; i < 9; ++i) ledger += "\"Caller " + std::to_string(i) + "\",\"" + today + "\",1\r\n";
    ledger += "\"JANE CALLER\",\"" + today + "\",1\r\n";
    Write("quotar.dat", ledger);
  }
  ~Board() { fs::remove_all(folder_); }
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;
  const fs::path& Folder() const { return folder_; }

 private:
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  fs::path folder_;
};

struct Program {
  std::vector<std::string> argv;
  bool door = false;  // waits for the continue prompt and is given Enter
};

struct Took {
  double wall = 0;  // seconds from the start to the end reaped
  double cpu = 0;   // seconds on a processor, user and system
};

// Starts program (after prefix, e.g. strace or /usr/bin/time) in folder with the caller on pipes,
// plays the caller's part, waits for its end.
Took RunOnce(const Program& program, const fs::path& folder, const std::vector<std::string>& prefix = {}) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> args = prefix;
  args.insert(args.end(), program.argv.begin(), program.argv.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"TERM=xterm", "PATH=/usr/bin:/bin", "HOME=" + folder.string(), "DOOR_CONSOLE=none",
                                  "DOOR_MONITOR=none"};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  if (spawned != 0) {
    close(in[1]);
    close(out[0]);
    throw std::runtime_error("cannot start " + args[0]);
  }
  std::string sent;
  bool entered = !program.door;
  char buffer[65536];
  for (;;) {
    pollfd ready{out[0], POLLIN, 0};
    if (poll(&ready, 1, 30000) <= 0) break;
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    if (!entered) {
      sent.append(buffer, static_cast<size_t>(got));
      if (sent.find("to Continue") != std::string::npos) {
        if (write(in[1], "\r", 1) != 1) break;
        entered = true;
      }
    }
  }
  close(in[1]);
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  auto Seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  if (!entered) throw std::runtime_error(args[0] + " never reached the continue prompt");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args[0] + " failed");
  return {seconds, Seconds(usage.ru_utime) + Seconds(usage.ru_stime)};
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The peak resident size in kB, the median of a few runs started by /usr/bin/time.
double PeakKb(const Program& program, const fs::path& folder) {
  if (access("/usr/bin/time", X_OK) != 0) return 0;
  const std::string report = (folder / "peak.txt").string();
  std::vector<double> peaks;
  for (int i = 0; i < 5; ++i) {
    RunOnce(program, folder, {"/usr/bin/time", "-f", "%M", "-o", report});
    std::ifstream in(report);
    double kb = 0;
    in >> kb;
    peaks.push_back(kb);
  }
  return Median(peaks);
}

struct Calls {
  double all = 0;
  double fsyncs = 0;
};

// The system calls of one run, its threads and children included (0: no strace here).
Calls SystemCalls(const Program& program, const fs::path& folder) {
  if (access("/usr/bin/strace", X_OK) != 0) return {};
  const std::string report = (folder / "calls.txt").string();
  RunOnce(program, folder, {"/usr/bin/strace", "-f", "-c", "-o", report});
  std::ifstream in(report);
  Calls calls;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> words;
    for (std::string w; fields >> w;) words.push_back(w);
    // "100.00  0.000321  1  354  12  total": the calls column is the fourth
    if (!words.empty() && words.back() == "total" && words.size() >= 4) calls.all = std::stod(words[3]);
    if (!words.empty() && (words.back() == "fsync" || words.back() == "fdatasync") && words.size() >= 5)
      calls.fsyncs += std::stod(words[3]);
  }
  return calls;
}

void BM_HeadlessRun(benchmark::State& state) {
  Board board;
  const Program door{{BesideThis("QUOTAR_BINARY", "quotar"), (board.Folder() / "QUOTAR.CFG").string()}, true};
  const Program floor{{BesideThis("DOOR_FLOOR", "door_floor")}};
  const Program nothing{{"/bin/true"}};
  std::vector<double> doorTimes, floorTimes, trueTimes, doorCpu, floorCpu, trueCpu;
  auto Note = [](const Took& took, std::vector<double>& wall, std::vector<double>& cpu) {
    wall.push_back(took.wall);
    cpu.push_back(took.cpu);
  };
  try {
    RunOnce(door, board.Folder());  // the first run warms the page cache for the others
    for (auto _ : state) {
      Note(RunOnce(nothing, board.Folder()), trueTimes, trueCpu);
      Note(RunOnce(floor, board.Folder()), floorTimes, floorCpu);
      Note(RunOnce(door, board.Folder()), doorTimes, doorCpu);
      state.SetIterationTime(doorTimes.back());
    }
    const double doorMs = Median(doorTimes) * 1000, floorMs = Median(floorTimes) * 1000,
                 trueMs = Median(trueTimes) * 1000;
    state.counters["door_ms"] = doorMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["true_ms"] = trueMs;
    state.counters["door_over_floor"] = doorMs / floorMs;
    state.counters["door_over_true"] = doorMs / trueMs;
    state.counters["floor_over_true"] = floorMs / trueMs;
    // Time on a processor: free of the disk's fsync latency, which the wall times share.
    state.counters["door_cpu_ms"] = Median(doorCpu) * 1000;
    state.counters["floor_cpu_ms"] = Median(floorCpu) * 1000;
    state.counters["true_cpu_ms"] = Median(trueCpu) * 1000;
    state.counters["door_peak_kb"] = PeakKb(door, board.Folder());
    state.counters["floor_peak_kb"] = PeakKb(floor, board.Folder());
    state.counters["true_peak_kb"] = PeakKb(nothing, board.Folder());
    const Calls doorCalls = SystemCalls(door, board.Folder()), floorCalls = SystemCalls(floor, board.Folder());
    state.counters["door_syscalls"] = doorCalls.all;
    state.counters["floor_syscalls"] = floorCalls.all;
    state.counters["true_syscalls"] = SystemCalls(nothing, board.Folder()).all;
    state.counters["door_fsyncs"] = doorCalls.fsyncs;
    state.counters["floor_fsyncs"] = floorCalls.fsyncs;
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}
BENCHMARK(BM_HeadlessRun)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
