// A device path: a serial port with a modem. The door sets the frame every board's modem line
// uses, raw 8N1 with CTS/RTS flow control, leaves the speed as the board set it, and watches the
// carrier (DCD): CLOCAL off, so that a modem's hang-up counts.
#include <fcntl.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/line_transport.h"

namespace {

class ModemLine final : public LineTransport {
 public:
  explicit ModemLine(int fd) {
    nonBlocking_ = true;
    Settle(fd, fd, true);
    int bits = 0;
    modemLines_ = tty_ && ioctl(readFd_, TIOCMGET, &bits) == 0;
  }
  ~ModemLine() override { Close(); }

  // Closing the last descriptor of a pseudo-terminal's slave hangs its caller up: only a real
  // serial device is harmless to close and reopen.
  bool IsReopenable() const override { return tty_ && !IsPtySlave(readFd_); }

  bool CarrierDropped() override {
    if (!modemLines_) return false;
    int bits = 0;
    if (ioctl(readFd_, TIOCMGET, &bits) != 0) return false;
    return (bits & TIOCM_CAR) == 0;
  }

 private:
  void SetUpTerminal(int fd, const termios& saved) override {
    termios t = saved;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CLOCAL | CRTSCTS);
    t.c_cflag |= CREAD | CS8 | CRTSCTS;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &t);
  }
  // Output still queued for a caller who is gone would hold close() up for the port's drain time.
  void BeforeRestore() override {
    if (Gone() && tty_ && readFd_ >= 0) tcflush(readFd_, TCOFLUSH);
  }

  bool modemLines_ = false;  // the device reports DCD
};

}  // namespace

std::unique_ptr<LineTransport> OpenModemLine(const std::string& setting) {
  const int fd = open(setting.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) FailWithErrno(errno, "open line " + setting);
  return std::make_unique<ModemLine>(fd);
}
