#include "platform/line_transport.h"

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/signals.h"

namespace {

// The most one write may offer, by what poll's "writable" promises for a descriptor the door must
// leave blocking: a tty reports it once its queue is under 256 bytes (the line discipline's
// wake-up mark), a pipe once a page is free, which takes PIPE_BUF bytes in one write. A socket
// send (MSG_DONTWAIT), a device the door opened itself (O_NONBLOCK) and a file never block.
constexpr size_t kTtyWriteChunk = 256;
constexpr size_t kPipeWriteChunk = PIPE_BUF;
constexpr size_t kAnyWriteChunk = SIZE_MAX;

// The forms of DOOR_COMn, tried in order; a new kind of line is its file and a row here.
struct LineForm {
  std::string_view prefix;
  bool whole;  // the setting is the prefix itself, not one that starts with it
  std::unique_ptr<LineTransport> (*open)(const std::string& setting);
};
constexpr LineForm kLineForms[] = {
    {"", true, OpenStdioLine},
    {"fd:", false, OpenDescriptorLine},
    {"tcp:", false, OpenTcpLine},
    {"", false, OpenModemLine},  // any other setting names a device
};

}  // namespace

std::unique_ptr<LineTransport> LineTransport::Open(const std::string& setting) {
  // A write to a pipe whose reader is gone must come back as EPIPE, whoever set up the signals.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  for (const LineForm& form : kLineForms)
    if (form.whole ? setting == form.prefix : setting.starts_with(form.prefix)) return form.open(setting);
  return nullptr;  // not reached: the last form takes any setting
}

LineTransport::~LineTransport() { Close(); }

bool LineTransport::Gone() const { return hungUp_ || SignalHangupPending(); }

void LineTransport::Settle(int readFd, int writeFd, bool ownsDescriptor) {
  readFd_ = readFd;
  writeFd_ = writeFd;
  owns_ = ownsDescriptor;
  struct stat st {};
  const bool known = fstat(writeFd_, &st) == 0;
  socket_ = known && S_ISSOCK(st.st_mode);
  if (socket_ || nonBlocking_ || (known && S_ISREG(st.st_mode))) writeChunk_ = kAnyWriteChunk;
  else if (known && S_ISFIFO(st.st_mode)) writeChunk_ = kPipeWriteChunk;
  else writeChunk_ = kTtyWriteChunk;
  // Every terminal saved first: stdin and stdout are often one pty. A descriptor whose settings
  // can be read is a terminal (isatty asks the same question).
  for (size_t at = 0; at < saved_.size(); ++at) {
    const int fd = at == 0 ? readFd_ : writeFd_;
    if (at == 1 && writeFd_ == readFd_) break;
    if (fd >= 0 && tcgetattr(fd, &saved_[at].settings) == 0) saved_[at].fd = fd;
  }
  tty_ = saved_[0].fd >= 0;
  for (const SavedTerminal& slot : saved_)
    if (slot.fd >= 0) SetUpTerminal(slot.fd, slot.settings);
}

void LineTransport::SetUpTerminal(int fd, const termios& saved) {
  termios raw = saved;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  tcsetattr(fd, TCSANOW, &raw);
}

void LineTransport::RestoreTerminals() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->fd >= 0) tcsetattr(it->fd, TCSANOW, &it->settings);
    it->fd = -1;
  }
}

void LineTransport::Close() {
  if (closed_) return;
  closed_ = true;
  BeforeRestore();
  RestoreTerminals();
  // Only what the door opened itself is closed: a device, or its connection to a socket server
  // (which then sees the door leave).
  if (owns_ && readFd_ >= 0) close(readFd_);
  readFd_ = writeFd_ = -1;
}

bool IsPtySlave(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned int kind = major(st.st_rdev);
  return kind >= 136 && kind <= 143;  // the kernel's UNIX98 pseudo-terminal slaves
}
