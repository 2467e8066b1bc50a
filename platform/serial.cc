#include "platform/serial.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/line_settings.h"
#include "platform/signal_mask.h"
#include "platform/signals.h"
#include "platform/telnet.h"
#include "platform/utf8.h"
#include "platform/wait.h"

// Principles of operation. A line is a read descriptor and a write descriptor (the same one for
// a device, fd:N or tcp:, 0 and 1 for stdio). Nothing ever blocks: a read is made only after poll says
// there is something to read, and a write waits for room in poll with a bounded stall. Every way
// Linux shows a hang-up sets one sticky flag; a send that finds it set drops the rest of its
// string and raises the carrier signal. The flag never stops a read: what the caller typed
// before the line dropped is still delivered. Descriptors we did not open are never closed and their
// file status flags are never changed, since the board may share them.
// The caller's side may speak telnet (a raw socket) and UTF-8 (DOOR_CHARSET): what arrives is
// decoded as it is moved into the ring, so the ring and everything above it hold the door's own
// CP437 bytes, one byte a character; what is sent is encoded on its way out.
// What is sent is gathered in the send buffer (already encoded) and written out when the door is
// about to wait or act on the line, or when the buffer is full: a screen of many sends is one
// write. Telnet replies join the buffer and are written out at once, so the caller gets every
// byte in the order the door made it.

namespace {

enum class LineKind { kStdio, kDevice, kFd, kTcp };

constexpr size_t kRingSize = 4096;
// A write that finds no room for this long means the caller's side stopped reading for good.
constexpr int kSendStallMs = 3000;
// A socket server that has not taken the connection by then is not going to.
constexpr int kConnectMs = 5000;
constexpr size_t kSendBufferSize = 4096;
// The most one write may offer, by what poll's "writable" promises for a descriptor the door must
// leave blocking: a tty reports it once its queue is under 256 bytes (the line discipline's
// wake-up mark), a pipe once a page is free, which takes PIPE_BUF bytes in one write. A socket
// send (MSG_DONTWAIT), a device the door opened itself (O_NONBLOCK) and a file never block.
constexpr size_t kTtyWriteChunk = 256;
constexpr size_t kPipeWriteChunk = PIPE_BUF;
constexpr size_t kAnyWriteChunk = SIZE_MAX;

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
  size_t writeChunk = kTtyWriteChunk;
  bool modemLines = false;  // the device reports DCD
  std::array<SavedTerminal, 2> saved{};
  std::array<uint8_t, kRingSize> ring{};
  size_t head = 0;
  size_t count = 0;
  std::string pending;       // sent, not yet written out
  bool pendingLost = false;  // a telnet reply's write found the line gone and dropped the rest
  bool hungUp = false;
  std::string openNote;           // why the line was gone as it opened (a refused connection)
  bool telnet = false;            // telnet is spoken: commands stripped, bytes 255 doubled
  bool telnetWhenSpoken = false;  // not yet: it starts once the other end speaks it
  bool heldIac = false;           // a byte 255 at the end of a read, until the next byte tells
  bool utf8 = false;
  TelnetDecoder telnetDecoder{kDoorTelnetOptions};
  Utf8Decoder utf8Decoder;
};

RealLine line;

int64_t RealMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// A descriptor whose settings can be read is a terminal (isatty asks the same question).
void SaveTerminal(SavedTerminal& slot, int fd) {
  slot.fd = -1;
  if (fd >= 0 && tcgetattr(fd, &slot.settings) == 0) slot.fd = fd;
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
  static constexpr Rate kRates[] = {{300, B300},     {1200, B1200},   {2400, B2400},   {4800, B4800},    {9600, B9600},
                                    {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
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

bool LineGone();
bool FlushPending();

// Telnet replies (and the door's offers) go out at once, behind what the door had sent.
void SendTelnet(const std::string& bytes) {
  if (bytes.empty() || LineGone()) return;
  line.pending.append(bytes);
  if (!FlushPending()) line.pendingLost = true;
}

// On a line that speaks telnet once the other end does: the bytes before its first command are
// data as they came; from the command on, telnet runs (the door's offers first, then the replies).
// A byte 255 that ends a read is held until the next byte says whether a command starts there.
std::string_view UntilTelnetIsSpoken(std::string_view raw, std::string& joined, std::string& plain) {
  if (line.heldIac) {
    line.heldIac = false;
    joined.assign(1, static_cast<char>(kTelnetIac));
    joined.append(raw);
    raw = joined;
  }
  const size_t at = TelnetSpokenAt(raw);
  if (at == std::string_view::npos) {
    if (!raw.empty() && static_cast<uint8_t>(raw.back()) == kTelnetIac) {
      line.heldIac = true;
      raw.remove_suffix(1);
    }
    plain.append(raw);
    return {};
  }
  plain.append(raw.substr(0, at));
  line.telnetWhenSpoken = false;
  line.telnet = true;
  SendTelnet(line.telnetDecoder.Open());
  return raw.substr(at);
}

// The caller's bytes as the door takes them: telnet commands out (their replies sent at once),
// UTF-8 turned into CP437. Neither ever makes more bytes than it is given (a held byte 255 is
// one the ring had room for in an earlier read).
void Decode(std::string_view raw, std::string& data) {
  std::string plain, joined;
  if (line.telnetWhenSpoken) raw = UntilTelnetIsSpoken(raw, joined, plain);
  if (line.telnet) {
    std::string reply;
    line.telnetDecoder.Feed(raw, plain, reply);
    SendTelnet(reply);
  } else {
    plain.append(raw);
  }
  if (line.utf8) line.utf8Decoder.Feed(plain, data);
  else data.append(plain);
}

// Moves what the kernel holds into the ring; notes a hang-up however it shows. What arrived
// before the hang-up is read all the same, whichever way the hang-up was noted first (a failed
// send, DCD, the board's SIGHUP): the caller typed it, and an Enter among it still counts.
void Fill() {
  while (line.open && line.count < kRingSize) {
    pollfd p{line.readFd, POLLIN | POLLRDHUP, 0};
    if (poll(&p, 1, 0) <= 0) return;
    if ((p.revents & POLLIN) == 0) {
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) line.hungUp = true;
      return;
    }
    // Decoding never lengthens what was read, so the room left in the ring bounds the read (less
    // the byte 255 held from the read before, which comes out with this one).
    std::array<char, kRingSize> raw;
    const size_t asked = kRingSize - line.count - (line.heldIac ? 1 : 0);
    if (asked == 0) return;
    ssize_t got = read(line.readFd, raw.data(), asked);
    if (got > 0) {
      std::string_view bytes(raw.data(), static_cast<size_t>(got));
      std::string decoded;
      if (line.telnet || line.telnetWhenSpoken || line.utf8) {
        Decode(bytes, decoded);
        bytes = decoded;
      }
      for (char c : bytes) line.ring[(line.head + line.count++) % kRingSize] = static_cast<uint8_t>(c);
      // Less than asked for, with no hang-up behind it, is all the kernel held: another poll now
      // would find nothing. Behind a hang-up the loop goes on to note it.
      if (static_cast<size_t>(got) < asked && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0) return;
      continue;
    }
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
      line.hungUp = true;  // end of file (a pipe or socket closed, a tty hung up); EIO, ECONNRESET
    return;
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
    size_t chunk = std::min(line.writeChunk, bytes.size() - done);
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

// Writes bytes out; false when the line was found gone (not for a send the door's own ending cut).
bool Written(std::string_view bytes) { return WriteAll(bytes) || !LineGone(); }

// Writes out the send buffer; on a hang-up the rest of it is dropped.
bool FlushPending() {
  if (line.pending.empty()) return true;
  const bool written = Written(line.pending);
  line.pending.clear();
  return written;
}

// Adds encoded bytes to the send buffer, writing it out each time it fills; what is too big for
// the buffer goes out directly once the buffer is empty.
bool Gather(std::string_view bytes) {
  while (!bytes.empty()) {
    if (line.pending.empty() && bytes.size() >= kSendBufferSize) return Written(bytes);
    const size_t take = std::min(kSendBufferSize - line.pending.size(), bytes.size());
    line.pending.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    if (line.pending.size() == kSendBufferSize && !FlushPending()) return false;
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
  line.pending.clear();  // SerialClose wrote it out; a device switched under a test drops it
  // Only what the door opened itself is closed: a device, or its connection to a socket server
  // (which then sees the door leave).
  if ((line.kind == LineKind::kDevice || line.kind == LineKind::kTcp) && line.readFd >= 0) close(line.readFd);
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

// tcp:HOST:PORT or tcp:PORT (loopback), HOST a name or an address ([::1] for IPv6).
struct TcpTarget {
  std::string host = "127.0.0.1";
  std::string port;
};

TcpTarget TcpTargetOf(const std::string& setting) {
  std::string rest = setting.substr(4);
  TcpTarget target;
  size_t colon = rest.rfind(':');
  if (colon != std::string::npos) {
    target.host = rest.substr(0, colon);
    if (target.host.size() >= 2 && target.host.front() == '[' && target.host.back() == ']')
      target.host = target.host.substr(1, target.host.size() - 2);
    rest = rest.substr(colon + 1);
  }
  bool valid = !target.host.empty() && !rest.empty() && rest.size() <= 5;
  for (char c : rest) valid = valid && std::isdigit(static_cast<unsigned char>(c));
  if (!valid || std::atoi(rest.c_str()) < 1 || std::atoi(rest.c_str()) > 65535)
    Fail(kErrBadFileName, "line setting " + setting);
  target.port = rest;
  return target;
}

std::string LowerFirst(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Waits for a connect under way; the board's signals end the wait (the caller is gone then).
int FinishConnect(int fd) {
  const int64_t deadline = RealMs() + kConnectMs;
  const sigset_t mask = SignalsSleepMask();
  for (;;) {
    int64_t left = deadline - RealMs();
    if (left <= 0) return ETIMEDOUT;
    pollfd p{fd, POLLOUT, 0};
    timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
    int ready = ppoll(&p, 1, &wait, &mask);
    if (ready < 0) {
      if (errno != EINTR) return errno;
      SignalsCollect();
      if (SignalTerminatePending() || SignalHangupPending()) return EINTR;
      continue;
    }
    if (ready == 0) continue;
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
  }
}

// Connects to the board's socket server. A server that refuses, or does not answer, is a caller
// already gone: the line opens hung up, with the reason in openNote. A setting that names no
// server at all is a failure of the setting.
void OpenTcp(const std::string& setting) {
  TcpTarget target = TcpTargetOf(setting);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found) != 0 || found == nullptr)
    Fail(kErrBadFileName, "line setting " + setting + ": no such host");
  int fd = -1;
  int error = ECONNREFUSED;
  for (addrinfo* address = found; address && fd < 0; address = address->ai_next) {
    int attempt = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, address->ai_protocol);
    if (attempt < 0) {
      error = errno;
      continue;
    }
    error = connect(attempt, address->ai_addr, address->ai_addrlen) == 0 ? 0 : errno;
    if (error == EINPROGRESS) error = FinishConnect(attempt);
    if (error == 0) fd = attempt;
    else close(attempt);
  }
  freeaddrinfo(found);
  line.kind = LineKind::kTcp;
  line.readFd = line.writeFd = fd;
  if (fd < 0) {
    // No descriptor: the line is open and gone; every read, send and poll sees a hang-up.
    line.hungUp = true;
    line.openNote = LowerFirst(std::strerror(error));
    return;
  }
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // keys and echoes go out one by one
}

void RealOpen(int port, int dataBits, char parity, long speed, bool hardwareFlow) {
  RealClose();
  // A write to a pipe whose reader is gone must come back as EPIPE, whoever set up the signals.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  line = RealLine{};
  std::string setting = LineSettingOf(port);
  if (setting.empty()) {
    line.kind = LineKind::kStdio;
    line.readFd = 0;
    line.writeFd = 1;
  } else if (setting.rfind("fd:", 0) == 0) {
    OpenDescriptor(setting);
  } else if (setting.rfind("tcp:", 0) == 0) {
    OpenTcp(setting);
    if (line.readFd < 0) {
      line.open = true;
      return;
    }
  } else {
    int fd = open(setting.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) FailWithErrno(errno, "open line " + setting);
    line.kind = LineKind::kDevice;
    line.readFd = line.writeFd = fd;
  }
  struct stat st {};
  const bool known = fstat(line.writeFd, &st) == 0;
  line.socket = known && S_ISSOCK(st.st_mode);
  if (line.socket || line.kind == LineKind::kDevice || (known && S_ISREG(st.st_mode))) line.writeChunk = kAnyWriteChunk;
  else if (known && S_ISFIFO(st.st_mode)) line.writeChunk = kPipeWriteChunk;
  else line.writeChunk = kTtyWriteChunk;
  // Save every terminal first: stdin and stdout are often one pty.
  SaveTerminal(line.saved[0], line.readFd);
  if (line.writeFd != line.readFd) SaveTerminal(line.saved[1], line.writeFd);
  line.tty = line.saved[0].fd >= 0;
  for (const SavedTerminal& slot : line.saved) {
    if (slot.fd < 0) continue;
    if (line.kind == LineKind::kDevice) SetUpDevice(slot.fd, slot.settings, dataBits, parity, speed, hardwareFlow);
    else MakeRaw(slot.fd, slot.settings);
  }
  int bits = 0;
  line.modemLines = line.kind == LineKind::kDevice && line.tty && ioctl(line.readFd, TIOCMGET, &bits) == 0;
  line.open = true;
  line.utf8 = LineCharsetUtf8();
  // Telnet only where it can be: a pseudo-terminal or a pipe comes from a board that speaks it
  // to the caller itself. On a socket the door speaks first only when told to.
  const LineTelnet telnet = line.socket ? LineTelnetOf(port) : LineTelnet::Never;
  line.telnet = telnet == LineTelnet::First;
  line.telnetWhenSpoken = telnet == LineTelnet::WhenSpoken;
  if (line.telnet) WriteAll(line.telnetDecoder.Open());
}

bool IsPtySlave(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned int kind = major(st.st_rdev);
  return kind >= 136 && kind <= 143;  // the kernel's UNIX98 pseudo-terminal slaves
}

// The caller's bytes as the caller's terminal takes them.
std::string Encoded(std::string_view bytes) {
  std::string utf8;
  std::string_view text = bytes;
  if (line.utf8) {
    Utf8FromCp437(bytes, utf8);
    text = utf8;
  }
  return line.telnet ? TelnetEscape(text) : std::string(text);
}

uint8_t RealRead() {
  if (!line.open) return 0;
  if (line.count == 0) Fill();
  if (line.count == 0) return 0;
  uint8_t byte = line.ring[line.head];
  line.head = (line.head + 1) % kRingSize;
  --line.count;
  return byte;
}

// A pseudo-terminal's slave cannot see how much of what it wrote its master has yet to read:
// the door gives the board this long to take its last bytes (a board's relay reads within
// milliseconds of them; WWIV stops reading once the door has exited).
constexpr int64_t kPtySettleMs = 100;
// The checks of a queue start often and slow down: a queue of a few bytes empties at once.
constexpr int64_t kDrainFirstStepMs = 2;
constexpr int64_t kDrainLastStepMs = 16;

// Bytes the caller's side has yet to take: a socket's send queue (for TCP, what the other end has
// not acknowledged), what a pipe holds, a tty device's output queue. nullopt where the kernel
// cannot tell: a pseudo-terminal's slave.
std::optional<int> QueuedForCaller() {
  int queued = 0;
  const int fd = line.writeFd;
  if (line.socket) return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
  struct stat st {};
  if (fstat(fd, &st) != 0) return 0;
  if (S_ISFIFO(st.st_mode)) return ioctl(fd, FIONREAD, &queued) == 0 ? queued : 0;
  if (IsPtySlave(fd)) return std::nullopt;
  if (isatty(fd)) return ioctl(fd, TIOCOUTQ, &queued) == 0 ? queued : 0;
  return 0;  // a file, /dev/null: nothing waits
}

// The caller's side gone while the door waits for it: the board closed its end.
bool HungUpMeanwhile() {
  pollfd p{line.writeFd, POLLOUT, 0};
  if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) line.hungUp = true;
  SignalsCollect();
  return LineGone() || SignalTerminatePending();
}

bool RealDrain(int64_t boundMs) {
  if (!line.open || line.readFd < 0) return true;
  if (!FlushPending() || HungUpMeanwhile()) return false;
  const int64_t start = ClockMonotonicMs();
  const int64_t deadline = start + boundMs;
  for (int64_t step = kDrainFirstStepMs;; step = std::min(step * 2, kDrainLastStepMs)) {
    const std::optional<int> queued = QueuedForCaller();
    int64_t now = ClockMonotonicMs();
    const int64_t until = queued ? deadline : std::min(deadline, start + kPtySettleMs);
    if ((queued && *queued <= 0) || now >= until) return queued ? *queued <= 0 : true;
    PlatformSleepMs(std::min(step, until - now));
    if (HungUpMeanwhile()) return false;
  }
}

class RealLineDevice final : public LineDevice {
 public:
  void Open(int port, int dataBits, char parity, long speed, bool hardwareFlow) override {
    RealOpen(port, dataBits, parity, speed, hardwareFlow);
  }
  void Close() override { RealClose(); }
  bool IsOpen() override { return line.open; }
  // Closing the last descriptor of a pseudo-terminal's slave hangs its caller up: only a real
  // serial device is harmless to close and reopen.
  bool IsReopenable() override { return line.kind == LineKind::kDevice && line.tty && !IsPtySlave(line.readFd); }
  bool Send(std::string_view bytes) override {
    if (!line.open) return true;
    if (LineGone()) {
      line.pending.clear();
      return false;
    }
    if (!line.utf8 && !line.telnet) return Gather(bytes);
    return Gather(Encoded(bytes));
  }
  bool Flush() override {
    const bool written = !line.open || FlushPending();
    const bool lost = line.pendingLost;
    line.pendingLost = false;
    return written && !lost;
  }
  uint8_t Read() override { return RealRead(); }
  bool Drain(int64_t boundMs) override { return RealDrain(boundMs); }
  bool CarrierLost() override {
    if (line.open) {
      Fill();
      if (!line.hungUp && DcdLow()) line.hungUp = true;
    }
    SignalsCollect();
    return LineGone();
  }
  int PollFd() override {
    if (!line.open || line.hungUp) return -1;  // a hung-up line would wake every poll
    return line.readFd;
  }
  // Behind a hang-up the descriptor is no longer polled, so what it still holds is looked for here.
  bool InputWaiting() override {
    if (line.open && line.count == 0 && LineGone()) Fill();
    return line.open && line.count > 0;
  }
};

RealLineDevice realDevice;
LineDevice* device = &realDevice;
bool carrierSignal = false;

}  // namespace

void SerialOpen(int port, int /*irq*/, int dataBits, char parity, long speed, bool hardwareFlow) {
  if (device->IsOpen()) SerialFlush();  // reopening closes: what was sent goes out first
  device->Open(port, dataBits, parity, speed, hardwareFlow);
}

void SerialClose() {
  SerialFlush();
  device->Close();
}
bool SerialIsOpen() { return device->IsOpen(); }
bool SerialIsReopenable() { return device->IsReopenable(); }

void SerialSend(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!device->Send(bytes)) carrierSignal = true;
}

void SerialFlush() {
  if (!device->Flush()) carrierSignal = true;
}

bool SerialDrain(int64_t boundMs) {
  SerialFlush();
  if (carrierSignal || !device->IsOpen()) return false;
  return device->Drain(boundMs);
}

uint8_t SerialRead() { return device->Read(); }
bool SerialCarrierLost() { return device->CarrierLost(); }
bool SerialCarrierSignalRaised() { return carrierSignal; }
void SerialCarrierSignalClear() { carrierSignal = false; }
int SerialPollFd() { return device->PollFd(); }
bool SerialInputWaiting() { return device->InputWaiting(); }
bool SerialPortIsStdio(int port) { return LineSettingIsStdio(port); }
std::string SerialOpenNote() { return device == &realDevice && line.open ? line.openNote : std::string(); }

void SerialInstall(LineDevice* installed) {
  device->Close();
  device = installed ? installed : &realDevice;
  carrierSignal = false;
}
