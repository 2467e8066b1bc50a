#pragma once
// The door's console offered to sysops' monitors (the monitor's end: platform/monitor_link.h).
// One Unix-domain listening socket per door, FOLDER/node-N.sock (node-N-2.sock and on when a
// live door of the same node number has that name), for the door's user and group only. Each
// client's credentials are checked on connect (SO_PEERCRED): the door's own user, root, or a
// member of the folder's group; anyone else is refused with a log line.
// The folder is shared by a group, so nothing here is done by a name a member could swap for a
// link: the folder is made with its mode (sticky: no member can rename another's socket) and
// checked on its descriptor (a link, a file or a folder of a stranger there: no monitor this
// run, with a log line); the socket is bound in a private folder of the door's, given its group
// and mode there and renamed into place, never over a name already taken; a socket left by a
// door that was killed (connect is refused) is removed relative to the folder's descriptor and
// its name taken again.
// Nothing here ever blocks the door: sends are non-blocking and queued up to a bound; a monitor
// further behind loses what was queued and gets a whole page once it reads again. A malformed,
// oversized or truncated message drops that monitor with a log line, nothing else. A client
// that has not greeted within kMonitorGreetingTimeoutMs is dropped, and the oldest such client
// makes room for a new one, so that idle connections never keep a sysop out; a monitor beyond
// kMonitorMaxClients attached is told so and closed.
// Idle cost: the wait polls the listening socket only for a connect and a monitor only for its
// input (and for output while some is queued), so with no monitor attached the door wakes as
// often as without the socket.
// Keys: those of the steering monitor (the first attached, until it detaches) are queued here
// for the keyboard; the other monitors only watch.
// Log lines go to the sink the door hands over (MonitorSetLog), at most a few dozen a run; with
// none, nowhere: standard error may be the caller's screen.
// State: the listening socket, the folder's descriptor, the connections, the page as last sent,
// the info record. MonitorStop releases all of it and is idempotent.
#include <poll.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/monitor_link.h"
#include "platform/monitor_protocol.h"

constexpr int kMonitorMaxClients = 8;   // monitors attached at once
constexpr int kMonitorMaxGreeting = 8;  // connections not yet greeted (or being answered)
constexpr int64_t kMonitorGreetingTimeoutMs = 3000;
constexpr int kMonitorPollFds = 1 + kMonitorMaxClients + kMonitorMaxGreeting;  // room MonitorPollFds needs

// Starts listening in folder (made, mode 01770, when missing). false with a log line when it
// cannot; the door goes on without a monitor socket.
bool MonitorStart(const std::string& folder, int node);
void MonitorStop();  // closes every connection; removes the socket when it is still this door's
bool MonitorRunning();
std::string MonitorSocketShown();  // folder/node-N.sock as this door has it, empty with none
int MonitorAttachedCount();
void MonitorSetInfo(std::vector<std::string> fields);    // sent now to those attached when it changed
void MonitorSetLog(void (*log)(std::string_view line));  // nullptr: nowhere

// The wait's part. MonitorPollFds fills at most room entries (the listening socket and each
// connection) and returns how many; after the poll MonitorService takes the same entries with
// their revents, accepts, reads and writes. It returns true when a key was queued.
int MonitorPollFds(pollfd* fds, int room);
bool MonitorService(const pollfd* fds, int count);
bool MonitorServiceNow();  // one poll without waiting and its service
// Milliseconds until a client's greeting is due (the wait wakes then, and MonitorService drops
// it), -1 with none due.
int64_t MonitorWakeInMs();
// After each flush of the screen: the cells changed since the last send go to every attached
// monitor (nothing is compared when ScreenGeneration has not moved).
void MonitorPublish();

std::optional<KeyEvent> MonitorTakeKey();  // the steering monitor's next key
bool MonitorKeyWaiting();

// A connected socket taken as a client without the credentials check: for tests over a
// socketpair. The oldest client still greeting is dropped when they fill their room, so there is
// always room: true.
bool MonitorAdopt(int fd);
// Tests only: called right after the socket is bound, where a member's swap would come.
void MonitorSetAfterBindForTests(void (*hook)());

// Who may attach: the door's effective user, root, or a member of the folder's group.
struct MonitorPeer {
  uint32_t uid = 0;
  uint32_t gid = 0;
  std::vector<uint32_t> groups;  // supplementary groups
};
bool MonitorPeerAllowed(const MonitorPeer& peer, uint32_t doorUid, uint32_t folderGid);
