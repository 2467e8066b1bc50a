#include "platform/serial.h"
#include "platform/signal_mask.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <optional>

#include "platform/failure.h"
#include "platform/signals.h"

// Principles of operation. A line is a read descriptor and a write descriptor (the same one for
// a device or fd:N, 0 and 1 for stdio). Nothing ever blocks: a read is made only after poll says
// there is something to read, and a write waits for room in poll with a bounded stall. Every way
// Linux shows a hang-up sets one sticky flag; a send that finds it set drops the rest of its
// string and raises the carrier signal. Descriptors we did not open are never closed and their
// file status flags are never changed, since the board may share them.

namespace {

enum class LineKind { kStdio, kDevice, kFd };

constexpr size_t kRingSize = 4096;
// A write that finds no room for this long means the caller's side stopped reading for good.
constexpr int kSendStallMs = 3000;
constexpr size_t kWriteChunk = 256;

struct SavedTerminal {
  int fd = -1;
  termios settings{};
};

struct RealLine {
  bool open = false;
  LineKind kind = LineKind::kStdio;
  int readFd = -1;
  int writeFd = -1;
  bool socket = false;
  bool tty = false;
  bool modemLines = false;  // the device reports DCD
  std::array<SavedTerminal, 2> saved{};
  std::array<uint8_t, kRingSize> ring{};
  size_t head = 0;
  size_t count = 0;
  bool hungUp = false;
};

struct FakeLine {
  bool open = false;
  std::deque<uint8_t> incoming;
  std::string sent;
  bool hungUp = false;
  std::optional<size_t> hangUpAfter;
  bool reopenable = true;
};

bool useFake = false;
bool carrierSignal = false;
RealLine line;
FakeLine fake;

std::string Setting(int port) {
  if (port < 1 || port > 4) return "";
  std::string name = "DOOR_COM" + std::to_string(port);
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

bool IsStdioSetting(const std::string& value) {
  if (value.empty()) return true;
  std::string lower;
  for (char c : value) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "stdio";
}

int64_t RealMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

void SaveTerminal(SavedTerminal& slot, int fd) {
  slot.fd = -1;
  if (fd < 0 || !isatty(fd)) return;
  if (tcgetattr(fd, &slot.settings) == 0) slot.fd = fd;
}

void MakeRaw(int fd, const termios& from) {
  termios raw = from;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
}

speed_t SpeedCode(long speed) {
  struct Rate {
    long bps;
    speed_t code;
  };
  static constexpr Rate kRates[] = {{300, B300},     {1200, B1200},   {2400, B2400},   {4800, B4800},
                                    {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600},
                                    {115200, B115200}};
  for (const Rate& rate : kRates)
    if (rate.bps == speed) return rate.code;
  return B0;
}

// A modem line: raw, the requested frame, CTS/RTS as asked, CLOCAL off so that DCD counts.
void SetUpDevice(int fd, const termios& from, int dataBits, char parity, long speed, bool hardwareFlow) {
  termios t = from;
  cfmakeraw(&t);
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CLOCAL | CRTSCTS);
  t.c_cflag |= CREAD;
  t.c_cflag |= dataBits == 5 ? CS5 : dataBits == 6 ? CS6 : dataBits == 7 ? CS7 : CS8;
  char p = static_cast<char>(std::toupper(static_cast<unsigned char>(parity)));
  if (p == 'E') t.c_cflag |= PARENB;
  if (p == 'O') t.c_cflag |= PARENB | PARODD;
  if (hardwareFlow) t.c_cflag |= CRTSCTS;
  if (speed_t code = SpeedCode(speed); speed != 0 && code != B0) cfsetspeed(&t, code);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &t);
}

bool DcdLow() {
  if (!line.modemLines) return false;
  int bits = 0;
  if (ioctl(line.readFd, TIOCMGET, &bits) != 0) return false;
  return (bits & TIOCM_CAR) == 0;
}

// Moves what the kernel holds into the ring; notes a hang-up however it shows.
void Fill() {
  while (line.open && !line.hungUp && line.count < kRingSize) {
    pollfd p{line.readFd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if ((p.revents & POLLIN) == 0) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) line.hungUp = true;
      return;
    }
    size_t tail = (line.head + line.count) % kRingSize;
    size_t room = std::min(kRingSize - line.count, kRingSize - tail);
    ssize_t got = read(line.readFd, line.ring.data() + tail, room);
    if (got > 0) {
      line.count += static_cast<size_t>(got);
    } else if (got == 0) {
      line.hungUp = true;  // end of file: the pipe or socket was closed, or the tty hung up
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      line.hungUp = true;  // EIO from a pty whose master is gone, ECONNRESET, ...
    } else {
      return;
    }
  }
  // A full ring leaves the rest in the kernel; a hang-up behind it still counts.
  if (line.open && !line.hungUp && line.count == kRingSize) {
    pollfd p{line.readFd, POLLIN, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) line.hungUp = true;
  }
}

bool LineGone() { return line.hungUp || SignalHangupPending(); }

// Writes all of bytes or stops at a hang-up; true when everything went out.
bool WriteAll(std::string_view bytes) {
  size_t done = 0;
  int64_t stallStart = RealMs();
  const sigset_t mask = SignalsSleepMask();
  while (done < bytes.size()) {
    if (LineGone()) return false;
    pollfd p{line.writeFd, POLLOUT, 0};
    int64_t left = kSendStallMs - (RealMs() - stallStart);
    if (left <= 0) {
      line.hungUp = true;
      return false;
    }
    timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
    int ready = ppoll(&p, 1, &wait, &mask);
    if (ready < 0) {
      if (errno != EINTR) line.hungUp = true;
      SignalsCollect();
      if (SignalTerminatePending()) return false;  // the door is ending; the rest does not matter
      continue;
    }
    if (ready == 0) continue;
    if ((p.revents & POLLOUT) == 0) {
      line.hungUp = true;
      return false;
    }
    size_t chunk = std::min(kWriteChunk, bytes.size() - done);
    ssize_t put = line.socket ? send(line.writeFd, bytes.data() + done, chunk, MSG_NOSIGNAL | MSG_DONTWAIT)
                              : write(line.writeFd, bytes.data() + done, chunk);
    if (put > 0) {
      done += static_cast<size_t>(put);
      stallStart = RealMs();
      if (DcdLow()) line.hungUp = true;
    } else if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      line.hungUp = true;  // EIO, EPIPE, ECONNRESET
    }
  }
  return true;
}

void RestoreTerminals() {
  for (auto it = line.saved.rbegin(); it != line.saved.rend(); ++it) {
    if (it->fd >= 0) tcsetattr(it->fd, TCSANOW, &it->settings);
    it->fd = -1;
  }
}

void RealClose() {
  if (!line.open) return;
  // Output still queued for a caller who is gone would hold close() up for the port's drain time.
  if (line.kind == LineKind::kDevice && LineGone() && line.tty) tcflush(line.readFd, TCOFLUSH);
  RestoreTerminals();
  if (line.kind == LineKind::kDevice) close(line.readFd);
  line.open = false;
  line.readFd = line.writeFd = -1;
  line.head = line.count = 0;
}

void OpenDescriptor(const std::string& setting) {
  std::string digits = setting.substr(3);
  bool valid = !digits.empty() && digits.size() < 7;
  for (char c : digits) valid = valid && std::isdigit(static_cast<unsigned char>(c));
  if (!valid) Fail(kErrBadFileName, "line setting " + setting);
  int fd = std::atoi(digits.c_str());
  if (fcntl(fd, F_GETFL) < 0) FailWithErrno(errno, "line " + setting);
  // Only our own descriptor flag: the sysop's shell must not inherit the caller's connection.
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  line.kind = LineKind::kFd;
  line.readFd = line.writeFd = fd;
}

void RealOpen(int port, int dataBits, char parity, long speed, bool hardwareFlow) {
  RealClose();
  // A write to a pipe whose reader is gone must come back as EPIPE, whoever set up the signals.
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  line = RealLine{};
  std::string setting = Setting(port);
  if (IsStdioSetting(setting)) {
    line.kind = LineKind::kStdio;
    line.readFd = 0;
    line.writeFd = 1;
  } else if (setting.rfind("fd:", 0) == 0) {
    OpenDescriptor(setting);
  } else {
    int fd = open(setting.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) FailWithErrno(errno, "open line " + setting);
    line.kind = LineKind::kDevice;
    line.readFd = line.writeFd = fd;
  }
  struct stat st{};
  line.socket = fstat(line.writeFd, &st) == 0 && S_ISSOCK(st.st_mode);
  line.tty = isatty(line.readFd) != 0;
  // Save every terminal first: stdin and stdout are often one pty.
  SaveTerminal(line.saved[0], line.readFd);
  if (line.writeFd != line.readFd) SaveTerminal(line.saved[1], line.writeFd);
  for (const SavedTerminal& slot : line.saved) {
    if (slot.fd < 0) continue;
    if (line.kind == LineKind::kDevice)
      SetUpDevice(slot.fd, slot.settings, dataBits, parity, speed, hardwareFlow);
    else
      MakeRaw(slot.fd, slot.settings);
  }
  int bits = 0;
  line.modemLines = line.kind == LineKind::kDevice && line.tty && ioctl(line.readFd, TIOCMGET, &bits) == 0;
  line.open = true;
}

// The fake's send: a hang-up scheduled after n bytes cuts the string at that byte.
void FakeSend(std::string_view bytes) {
  if (fake.hungUp || SignalHangupPending()) {
    carrierSignal = true;
    return;
  }
  if (fake.hangUpAfter && *fake.hangUpAfter < bytes.size()) {
    fake.sent.append(bytes.substr(0, *fake.hangUpAfter));
    fake.hangUpAfter.reset();
    fake.hungUp = true;
    carrierSignal = true;
    return;
  }
  if (fake.hangUpAfter) *fake.hangUpAfter -= bytes.size();
  fake.sent.append(bytes);
}

}  // namespace

void SerialOpen(int port, int irq, int dataBits, char parity, long speed, bool hardwareFlow) {
  // irq: the interrupt line has no meaning here; it is kept by the caller only.
  if (useFake) {
    fake.open = true;
    return;
  }
  RealOpen(port, dataBits, parity, speed, hardwareFlow);
}

void SerialClose() {
  if (useFake) {
    fake.open = false;
    return;
  }
  RealClose();
}

bool SerialIsOpen() { return useFake ? fake.open : line.open; }

bool SerialIsReopenable() {
  if (useFake) return fake.reopenable;
  return line.kind == LineKind::kDevice && line.tty;
}

void SerialSend(std::string_view bytes) {
  if (bytes.empty()) return;
  if (useFake) {
    if (fake.open) FakeSend(bytes);
    return;
  }
  if (!line.open) return;
  if (!WriteAll(bytes) && LineGone()) carrierSignal = true;
}

uint8_t SerialRead() {
  if (useFake) {
    if (!fake.open || fake.incoming.empty()) return 0;
    uint8_t byte = fake.incoming.front();
    fake.incoming.pop_front();
    return byte;
  }
  if (!line.open) return 0;
  if (line.count == 0) Fill();
  if (line.count == 0) return 0;
  uint8_t byte = line.ring[line.head];
  line.head = (line.head + 1) % kRingSize;
  --line.count;
  return byte;
}

bool SerialCarrierLost() {
  if (useFake) return fake.hungUp || SignalHangupPending();
  if (line.open) {
    Fill();
    if (!line.hungUp && DcdLow()) line.hungUp = true;
  }
  SignalsCollect();
  return LineGone();
}

bool SerialCarrierSignalRaised() { return carrierSignal; }
void SerialCarrierSignalClear() { carrierSignal = false; }

int SerialPollFd() {
  if (useFake || !line.open || line.hungUp) return -1;  // a hung-up line would wake every poll
  return line.readFd;
}

bool SerialInputWaiting() { return useFake ? fake.open && !fake.incoming.empty() : line.open && line.count > 0; }

bool SerialPortIsStdio(int port) { return IsStdioSetting(Setting(port)); }

void SerialUseFake() {
  RealClose();
  useFake = true;
  fake = FakeLine{};
  carrierSignal = false;
}

void SerialUseReal() {
  useFake = false;
  fake = FakeLine{};
  carrierSignal = false;
}

void SerialFakeReceive(std::string_view bytes) { fake.incoming.insert(fake.incoming.end(), bytes.begin(), bytes.end()); }

std::string SerialFakeTakeSent() {
  std::string sent;
  sent.swap(fake.sent);
  return sent;
}

void SerialFakeHangUp() { fake.hungUp = true; }
void SerialFakeHangUpAfter(size_t bytes) { fake.hangUpAfter = bytes; }
void SerialFakeSetReopenable(bool reopenable) { fake.reopenable = reopenable; }
bool SerialFakeHasInput() { return !fake.incoming.empty(); }
