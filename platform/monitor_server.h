#pragma once
// The door's console offered to sysops' monitors (the monitor's end: platform/monitor_link.h).
// One Unix-domain listening socket per door, FOLDER/node-N.sock, made for the door's user and
// group only (mode 0660, the folder's group). Each client's credentials are checked on connect
// (SO_PEERCRED): the door's own user, root, or a member of the folder's group; anyone else is
// refused with a log line. A socket left by a door that was killed (connect is refused) is
// replaced; a live door's socket is left alone and this door runs without one.
// Nothing here ever blocks the door: sends are non-blocking and queued up to a bound; a monitor
// further behind loses what was queued and gets a whole page once it reads again. A malformed,
// oversized or truncated message drops that monitor with a log line, nothing else.
// Idle cost: the wait polls the listening socket only for a connect and a monitor only for its
// input (and for output while some is queued), so with no monitor attached the door wakes as
// often as without the socket.
// Keys: those of the steering monitor (the first attached, until it detaches) are queued here
// for the keyboard; the other monitors only watch.
// State: the listening socket, up to kMonitorMaxClients connections, the page as last sent, the
// info record. MonitorStop releases all of it and is idempotent.
#include <poll.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/monitor_link.h"
#include "platform/monitor_protocol.h"

constexpr int kMonitorMaxClients = 8;
constexpr int kMonitorPollFds = kMonitorMaxClients + 1;  // room MonitorPollFds needs at most

// Starts listening in folder (made, mode 0770, when missing). false with a log line when it
// cannot; the door goes on without a monitor socket.
bool MonitorStart(const std::string& folder, int node);
void MonitorStop();  // closes every connection; removes the socket when it is still this door's
bool MonitorRunning();
int MonitorAttachedCount();
void MonitorSetInfo(std::vector<std::string> fields);    // sent now to those attached when it changed
void MonitorSetLog(void (*log)(std::string_view line));  // default: a line on standard error

// The wait's part. MonitorPollFds fills at most room entries (the listening socket and each
// connection) and returns how many; after the poll MonitorService takes the same entries with
// their revents, accepts, reads and writes. It returns true when a key was queued.
int MonitorPollFds(pollfd* fds, int room);
bool MonitorService(const pollfd* fds, int count);
bool MonitorServiceNow();  // one poll without waiting and its service
// After each flush of the screen: the cells changed since the last send go to every attached
// monitor (nothing is compared when ScreenGeneration has not moved).
void MonitorPublish();

std::optional<KeyEvent> MonitorTakeKey();  // the steering monitor's next key
bool MonitorKeyWaiting();

// A connected socket taken as a client without the credentials check: for tests over a
// socketpair. false when no room is left.
bool MonitorAdopt(int fd);

// Who may attach: the door's effective user, root, or a member of the folder's group.
struct MonitorPeer {
  uint32_t uid = 0;
  uint32_t gid = 0;
  std::vector<uint32_t> groups;  // supplementary groups
};
bool MonitorPeerAllowed(const MonitorPeer& peer, uint32_t doorUid, uint32_t folderGid);
