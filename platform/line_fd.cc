// fd:N: a descriptor the board left open for the door (a socket or a tty), the caller's line
// until the door exits. It stays the board's: never closed, its file status flags untouched.
#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "platform/failure.h"
#include "platform/line_transport.h"

namespace {

class DescriptorLine final : public LineTransport {
 public:
  explicit DescriptorLine(int fd) { Settle(fd, fd, false); }
};

}  // namespace

std::unique_ptr<LineTransport> OpenDescriptorLine(const std::string& setting) {
  const std::string digits = setting.substr(3);
  bool valid = !digits.empty() && digits.size() < 7;
  for (char c : digits) valid = valid && std::isdigit(static_cast<unsigned char>(c));
  if (!valid) Fail(DoorError::BadFileName, "line setting " + setting);
  const int fd = std::atoi(digits.c_str());
  if (fcntl(fd, F_GETFL) < 0) FailWithErrno(errno, "line " + setting);
  // Only our own descriptor flag: the sysop's shell must not inherit the caller's connection.
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  return std::make_unique<DescriptorLine>(fd);
}
