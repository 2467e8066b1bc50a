// stdio: the caller on standard input and output, a pseudo-terminal or pipes that the board (or
// its relay) holds. Both are used as they are: made raw while the door runs when they are
// terminals, never closed, so that a board that speaks telnet to the caller itself keeps its end.
#include "platform/line_transport.h"

namespace {

class StdioLine final : public LineTransport {
 public:
  StdioLine() { Settle(0, 1, false); }
};

}  // namespace

std::unique_ptr<LineTransport> OpenStdioLine(const std::string& /*setting*/) { return std::make_unique<StdioLine>(); }
