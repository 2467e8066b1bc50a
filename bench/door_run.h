#pragma once
// The built door run as a board runs it, for the benchmarks that measure the real process: a
// scratch board folder, the caller on a pseudo-terminal named by DOOR_COM1 (or a local run), the
// sysop's terminal on a second pseudo-terminal, and the process's own figures from /proc; or
// headless, the caller on plain pipes and no console (HeadlessDoor).
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

inline std::string QuotarPath() {
  if (const char* set = getenv("QUOTAR_BINARY")) return set;
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quotar").string();
}

// A pseudo-terminal pair: the master kept here, the slave's path handed to the door.
struct Pty {
  int master = -1;
  std::string slavePath;
  int slave = -1;  // held open so the line does not hang up before the door opens it
};

inline Pty OpenPty() {
  Pty pty;
  pty.master = posix_openpt(O_RDWR | O_NOCTTY);
  if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) throw std::runtime_error("no pty");
  pty.slavePath = ptsname(pty.master);
  pty.slave = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
  winsize size{25, 80, 0, 0};
  ioctl(pty.master, TIOCSWINSZ, &size);
  return pty;
}

inline std::string DoorSysText() {
  const char* lines[] = {"COM1:",
                         "38400",
                         "8",
                         "1",
                         "38400",
                         "Y",
                         "N",
                         "Y",
                         "Y",
                         "JANE CALLER",
                         "SPRINGFIELD, IL",
                         "555-555-1212",
                         "555-555-1213",
                         "SECRET",
                         "30",
                         "12",
                         "01/30/93",
                         "2700",
                         "45",
                         "GR",
                         "24",
                         "N",
                         "1,2,3",
                         "1",
                         "12/31/99",
                         "7",
                         "Z",
                         "3",
                         "5",
                         "0",
                         "9999",
                         "01/01/70",
                         "C:\\BBS",
                         "C:\\BBS\\GEN",
                         "JOHN DOE",
                         "JANE",
                         "00:00",
                         "Y",
                         "Y",
                         "Y",
                         "7",
                         "0",
                         "01/29/93",
                         "12:30",
                         "11:00",
                         "99",
                         "0",
                         "100",
                         "200",
                         "A comment",
                         "1",
                         "0"};
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

class DoorRun {
 public:
  // local: the LOCAL switch, no caller; otherwise a DOOR.SYS caller on a pty. extraEnv: settings
  // added to the door's environment ("DOOR_MONITOR=none").
  explicit DoorRun(bool local, bool console = true, const std::vector<std::string>& extraEnv = {}) {
    folder_ = std::filesystem::temp_directory_path() / ("quotar_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
    Write("QUOTAR.CFG", (folder_ / "DOOR.SYS").string() + "\r\nTHE CASTLE\r\nJOHN\r\nDOE\r\n");
    Write("DOOR.SYS", DoorSysText());
    Write("quotar.sys", "3\r\n\"01-01-1990\"\r\n");
    std::vector<std::string> env = {"TERM=xterm", "PATH=/usr/bin:/bin", "HOME=" + folder_.string()};
    if (!local) {
      caller_ = OpenPty();
      env.push_back("DOOR_COM1=" + caller_.slavePath);
    }
    if (console) {
      console_ = OpenPty();
      env.push_back("DOOR_CONSOLE=" + console_.slavePath);
    } else {
      env.push_back("DOOR_CONSOLE=none");
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    const std::string binary = QuotarPath();
    const std::string argument = local ? "LOCAL" : (folder_ / "QUOTAR.CFG").string();
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder_.c_str()) != 0) _exit(127);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> argv = {const_cast<char*>(binary.c_str()), const_cast<char*>(argument.c_str()), nullptr};
      std::vector<char*> envp;
      for (std::string& setting : env) envp.push_back(setting.data());
      envp.push_back(nullptr);
      execve(binary.c_str(), argv.data(), envp.data());
      _exit(127);
    }
  }
  ~DoorRun() {
    for (int fd : {caller_.master, caller_.slave, console_.master, console_.slave}) {
      if (fd >= 0) close(fd);
    }
    if (pid_ > 0 && !exited_) {
      for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i) usleep(20000);
    }
    std::filesystem::remove_all(folder_);
  }
  DoorRun(const DoorRun&) = delete;
  DoorRun& operator=(const DoorRun&) = delete;

  pid_t Pid() const { return pid_; }
  const std::filesystem::path& Folder() const { return folder_; }
  int CallerFd() const { return caller_.master; }
  int ConsoleFd() const { return console_.master; }

  // Reads what the door wrote to both terminals until text has come on the watched one.
  bool WaitFor(const std::string& text, bool onConsole, double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::string& seen = onConsole ? consoleBytes_ : callerBytes_;
    while (seen.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Drain(0.05);
    }
    return true;
  }
  // Reads whatever is waiting for up to seconds; keeps the door's writes from blocking.
  void Drain(double seconds) {
    fd_set set;
    FD_ZERO(&set);
    int top = -1;
    for (int fd : {caller_.master, console_.master}) {
      if (fd >= 0) {
        FD_SET(fd, &set);
        top = std::max(top, fd);
      }
    }
    if (top < 0) {
      usleep(static_cast<useconds_t>(seconds * 1e6));
      return;
    }
    timeval span{static_cast<time_t>(seconds), static_cast<suseconds_t>((seconds - static_cast<long>(seconds)) * 1e6)};
    if (select(top + 1, &set, nullptr, nullptr, &span) <= 0) return;
    char buffer[65536];
    for (int fd : {caller_.master, console_.master}) {
      if (fd >= 0 && FD_ISSET(fd, &set)) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) (fd == caller_.master ? callerBytes_ : consoleBytes_).append(buffer, static_cast<size_t>(got));
      }
    }
  }
  void Type(int fd, const std::string& bytes) {
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) throw std::runtime_error("write");
  }
  std::string& CallerBytes() { return callerBytes_; }

  // Waits for the end, reading the terminals meanwhile; the peak resident size in kB.
  long WaitExit(double seconds = 10) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    rusage usage{};
    while (wait4(pid_, &status, WNOHANG, &usage) == 0) {
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the door did not end");
      Drain(0.02);
    }
    exited_ = true;
    return usage.ru_maxrss;
  }

  // utime + stime of the process, in seconds.
  double CpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
      if (i == 14) utime = std::stol(field);
      if (i == 15) {
        stime = std::stol(field);
        break;
      }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  // Time on a processor from the scheduler's own count, in seconds: finer than the clock ticks
  // of /proc/<pid>/stat, which a door asleep nearly all the time never reaches.
  double ScheduledSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/schedstat");
    long long ns = 0;
    in >> ns;
    return static_cast<double>(ns) / 1e9;
  }
  // A /proc/<pid>/status figure such as "VmHWM" or "voluntary_ctxt_switches".
  long Status(const std::string& name) const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
    }
    return -1;
  }

 private:
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(folder_ / name, std::ios::binary);
    out << bytes;
  }
  std::filesystem::path folder_;
  Pty caller_, console_;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string callerBytes_, consoleBytes_;
};

// The door run headless in a board folder the caller prepared, for a caller on plain pipes as
// its standard input and output, with no console (DOOR_CONSOLE=none): the cheapest way a board
// runs it.
class HeadlessDoor {
 public:
  HeadlessDoor(const std::filesystem::path& folder, const std::string& argument) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::string binary = QuotarPath();
    std::vector<std::string> env = {"TERM=xterm", "PATH=/usr/bin:/bin", "HOME=" + folder.string(), "DOOR_CONSOLE=none"};
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(127);
      const int null = open("/dev/null", O_RDWR);
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(null, 2);
      std::vector<char*> argv = {const_cast<char*>(binary.c_str()), const_cast<char*>(argument.c_str()), nullptr};
      std::vector<char*> envp;
      for (std::string& setting : env) envp.push_back(setting.data());
      envp.push_back(nullptr);
      execve(binary.c_str(), argv.data(), envp.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toDoor_ = in[1];
    fromDoor_ = out[0];
  }
  ~HeadlessDoor() {
    if (toDoor_ >= 0) close(toDoor_);
    if (fromDoor_ >= 0) close(fromDoor_);
    if (pid_ > 0 && !exited_) waitpid(pid_, nullptr, 0);
  }
  HeadlessDoor(const HeadlessDoor&) = delete;
  HeadlessDoor& operator=(const HeadlessDoor&) = delete;

  // Reads what the door sends until text has come (false: the door ended or time ran out).
  bool WaitFor(const std::string& text, double seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (sent_.find(text) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !ReadSome(static_cast<int>(left.count()))) return false;
    }
    return true;
  }
  void Type(const std::string& bytes) {
    if (write(toDoor_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("write");
  }
  // Reads to the end of what the door sends and waits for its exit; the peak resident size in kB.
  long WaitExit(double seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) throw std::runtime_error("the door did not end");
      if (!ReadSome(static_cast<int>(left.count()))) break;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, 0, &usage) != pid_) throw std::runtime_error("wait4");
    exited_ = true;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the door ended with a failure");
    return usage.ru_maxrss;
  }
  const std::string& Sent() const { return sent_; }
  // The peak resident size so far in kB, of the door's own memory since its exec. The exit's
  // ru_maxrss is not that: exec carries over the high-water mark of the forked copy of this
  // process, which is large once a benchmark has built a big ledger in memory.
  long PeakSoFarKb() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    throw std::runtime_error("no VmHWM for the door");
  }

 private:
  // One read of the door's output; false at its end (or when nothing came within timeoutMs).
  bool ReadSome(int timeoutMs) {
    pollfd ready{fromDoor_, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0) return false;
    char buffer[65536];
    const ssize_t got = read(fromDoor_, buffer, sizeof buffer);
    if (got <= 0) return false;
    sent_.append(buffer, static_cast<size_t>(got));
    return true;
  }
  pid_t pid_ = -1;
  int toDoor_ = -1, fromDoor_ = -1;
  bool exited_ = false;
  std::string sent_;
};

}  // namespace bench
