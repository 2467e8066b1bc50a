#pragma once
// One end of a monitor connection, the door's or the monitor's: a Unix-domain stream socket, a
// queue of whole messages written without blocking, and an inbox that reads the peer's messages
// as untrusted input (platform/monitor_protocol.h). And what the monitor program needs besides:
// the door sockets of a folder, the dial, its wait, the size of its terminal.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/monitor_protocol.h"

constexpr size_t kMonitorQueueBytes = 64 * 1024;  // queued for one peer before it counts as behind

// A door's socket says its node: "node-N.sock", or "node-N-K.sock" for the K-th door running
// with the same node number (two drop files that read as one node).
constexpr int kMonitorDoorsPerNode = 32;  // sockets of one node number, at most
struct MonitorSocketId {
  int node = 0;
  int instance = 1;  // 1: node-N.sock
  bool operator==(const MonitorSocketId&) const = default;
};
std::string MonitorSocketName(int node, int instance = 1);
std::optional<MonitorSocketId> MonitorSocketIdOfName(std::string_view name);
std::string MonitorSocketLabel(const MonitorSocketId& id);  // "3", or "3-2": what the sysop types
std::optional<MonitorSocketId> MonitorSocketIdOfLabel(std::string_view label);

struct MonitorDoorSocket {
  MonitorSocketId id;
  std::string path;
};
// The sockets of a folder (links and files of those names are no door's: left out), by node.
std::vector<MonitorDoorSocket> MonitorListSockets(const std::string& folder);

struct sockaddr_un;
// The address of a socket at path; false when the path is too long for one.
bool MonitorSocketAddress(const std::string& path, sockaddr_un& address);

enum class MonitorDialResult { Connected, NoDoor, Stale, Refused, NotSocket, Failed };
// Connects to a door's socket; fd (non-blocking) or -1 with why. A link or a file of that name is
// not followed (NotSocket): in a folder a group shares it could lead anywhere.
int MonitorDial(const std::string& path, MonitorDialResult& result);

// One connection with its queue: messages out without blocking, messages in through an inbox.
class MonitorConnection {
 public:
  explicit MonitorConnection(int fd);
  ~MonitorConnection();
  MonitorConnection(const MonitorConnection&) = delete;
  MonitorConnection& operator=(const MonitorConnection&) = delete;

  int fd() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void Close();
  // Queues a message and writes what the socket takes now. false when the queue would pass
  // limit (nothing of the message is queued).
  bool Send(const MonitorMessage& message, size_t limit = kMonitorQueueBytes);
  bool Flush();  // writes what it can; false when the peer is gone (then closed)
  bool WantsWrite() const { return !outbox_.empty(); }
  size_t Queued() const { return outbox_.size(); }
  // Drops the queued messages not yet begun, keeping the rest of one already half written, so
  // that the stream stays whole.
  void DropUnsent();
  // Reads what waits without blocking; whole messages into out. false at the peer's end or at a
  // fault (fault() says which; None for a clean end).
  bool Receive(std::vector<MonitorMessage>& out);
  MonitorFault fault() const { return inbox_.fault(); }
  uint8_t faultVersion() const { return inbox_.faultVersion(); }

 private:
  int fd_ = -1;
  std::string outbox_;
  size_t written_ = 0;              // bytes of outbox_ already sent
  std::vector<size_t> boundaries_;  // where each queued message ends in outbox_
  MonitorInbox inbox_;
};

// The monitor's wait: the connection (for input, and output while queued), the terminal, and
// the door's signals (SignalsInstall). Returns a mask of the bits below.
constexpr int kMonitorSocketReady = 1;
constexpr int kMonitorTerminalReady = 2;
constexpr int kMonitorSignal = 4;
int MonitorAwait(const MonitorConnection& connection, int terminalFd, int64_t timeoutMs);
// The rows and columns of the terminal on fd; false when fd is no terminal.
bool MonitorTerminalSize(int fd, int& rows, int& columns);

// A monitor stopped (SIGSTOP, Ctrl-Z) finds its terminal as the shell left it when it goes on:
// the modes of the drawing terminal are kept and set again after SIGCONT.
void MonitorWatchContinue();            // notes SIGCONT from now on
bool MonitorTakeContinued();            // true once after each SIGCONT
void MonitorKeepTerminalModes(int fd);  // the modes in force now are the ones set again
bool MonitorSetKeptTerminalModes();     // false when none were kept or the terminal is gone
