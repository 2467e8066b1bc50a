#include "platform/monitor_server.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <memory>

#include "platform/screen.h"

namespace {

constexpr size_t kKeyQueue = 128;  // as many keys as the keyboard holds back

enum class Stage { Greeting, Listing, Attached };

struct Client {
  explicit Client(int fd) : link(fd) {}
  MonitorConnection link;
  Stage stage = Stage::Greeting;
  bool steering = false;
  bool needsPage = false;  // attached, or fell behind: the next send is a whole page
  bool closing = false;    // the list was answered: closed once the queue is out
  bool resynced = false;
  uint64_t attachOrder = 0;
};

struct Server {
  int listenFd = -1;
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  pid_t owner = 0;
  std::vector<std::unique_ptr<Client>> clients;
  ScreenBuffer sent{};
  MonitorCursor sentCursor;
  uint64_t sentGeneration = 0;
  int sentBells = 0;
  MonitorInfo info;
  std::deque<KeyEvent> keys;
  uint64_t attachCounter = 0;
};

void LogToStandardError(std::string_view line) {
  std::string text = "monitor: ";
  text += line;
  text += '\n';
  ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
}

Server server;
void (*logLine)(std::string_view) = LogToStandardError;

void Log(const std::string& line) { logLine(line); }

int Attached() {
  int count = 0;
  for (const auto& client : server.clients) count += client->stage == Stage::Attached && client->link.open();
  return count;
}

MonitorCursor CursorNow() {
  MonitorCursor cursor;
  cursor.row = static_cast<uint8_t>(ScreenCursorRow());
  cursor.column = static_cast<uint8_t>(ScreenCursorColumn());
  cursor.visible = ScreenCursorVisible();
  return cursor;
}

MonitorInfo InfoNow() {
  MonitorInfo info = server.info;
  info.monitors = static_cast<uint8_t>(Attached());
  return info;
}

// A message that does not fit the monitor's queue: it is behind, so what was queued goes and a
// whole page follows once it has read what was already on its way.
void SendOrResync(Client& client, const MonitorMessage& message) {
  if (client.link.Send(message)) return;
  client.link.DropUnsent();
  if (!client.resynced) Log("a monitor fell behind: what was queued for it is dropped, a whole page follows");
  client.resynced = true;  // told once: a monitor left stopped would say it at every frame
  client.needsPage = true;
}

void SendPage(Client& client) {
  MonitorPage page;
  ScreenCopyPage(page.cells);
  page.cursor = CursorNow();
  client.link.Send(page);
  client.needsPage = false;
}

void SendInfoToAttached() {
  const MonitorInfo info = InfoNow();
  for (auto& client : server.clients)
    if (client->stage == Stage::Attached && client->link.open()) SendOrResync(*client, info);
}

void Drop(Client& client, const std::string& why) {
  if (!why.empty()) Log("monitor dropped: " + why);
  client.link.Close();
}

void Attach(Client& client) {
  client.stage = Stage::Attached;
  client.attachOrder = ++server.attachCounter;
  bool steered = false;
  for (const auto& other : server.clients) steered = steered || (other->steering && other->link.open());
  client.steering = !steered;
  client.link.Send(MonitorRole{client.steering});
  SendPage(client);
  if (Attached() == 1) {
    // The first one watching: changes from here on are taken against what it was just sent.
    ScreenCopyPage(server.sent);
    server.sentCursor = CursorNow();
    server.sentGeneration = ScreenGeneration();
  }
  SendInfoToAttached();  // the new count, to this one and the others
}

bool Handle(Client& client, const MonitorMessage& message) {
  if (const auto* hello = std::get_if<MonitorHello>(&message); hello && client.stage == Stage::Greeting) {
    if (hello->mode == MonitorMode::List) {
      client.stage = Stage::Listing;
      client.link.Send(InfoNow());
      client.closing = true;
      return false;
    }
    if (hello->mode == MonitorMode::Attach) {
      Attach(client);
      return false;
    }
  }
  if (const auto* key = std::get_if<MonitorKey>(&message); key && client.stage == Stage::Attached) {
    if (!client.steering || server.keys.size() >= kKeyQueue) return false;
    server.keys.push_back(key->key);
    return true;
  }
  if (std::holds_alternative<MonitorDetach>(message) && client.stage == Stage::Attached) {
    Drop(client, "");
    return false;
  }
  Drop(client, MonitorFaultText(MonitorFault::Unexpected));
  return false;
}

bool ReadFrom(Client& client) {
  std::vector<MonitorMessage> messages;
  const bool goesOn = client.link.Receive(messages);
  bool keys = false;
  for (const MonitorMessage& message : messages) {
    if (!client.link.open()) break;
    keys = Handle(client, message) || keys;
  }
  if (!goesOn && client.link.open()) {
    const MonitorFault fault = client.link.fault();
    if (fault == MonitorFault::OtherVersion)
      Drop(client, "a monitor of version " + std::to_string(client.link.faultVersion()) + ", this door speaks " +
                       std::to_string(kMonitorVersion));
    else Drop(client, fault == MonitorFault::None ? "" : MonitorFaultText(fault));
  }
  return keys;
}

// The steering passes to the monitor attached longest when the one that steered leaves.
void RemoveClosed() {
  bool lostSteering = false, lostAttached = false;
  for (const auto& client : server.clients)
    if (!client->link.open()) {
      lostSteering = lostSteering || client->steering;
      lostAttached = lostAttached || client->stage == Stage::Attached;
    }
  std::erase_if(server.clients, [](const auto& client) { return !client->link.open(); });
  if (lostSteering) {
    Client* next = nullptr;
    for (auto& client : server.clients)
      if (client->stage == Stage::Attached && (!next || client->attachOrder < next->attachOrder)) next = client.get();
    if (next) {
      next->steering = true;
      SendOrResync(*next, MonitorRole{true});
    }
  }
  if (lostAttached) SendInfoToAttached();
}

bool PeerOf(int fd, MonitorPeer& peer) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
  peer.uid = cred.uid;
  peer.gid = cred.gid;
  gid_t groups[256];
  socklen_t bytes = sizeof groups;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups, &bytes) == 0) {
    peer.groups.assign(groups, groups + bytes / sizeof(gid_t));
  } else if (passwd* user = getpwuid(cred.uid)) {
    // An older kernel: the groups the peer's user is given at login.
    int count = 256;
    if (getgrouplist(user->pw_name, user->pw_gid, groups, &count) >= 0) peer.groups.assign(groups, groups + count);
  }
  return true;
}

uint32_t FolderGroup() {
  struct stat folder {};
  std::string dir = server.path.substr(0, server.path.rfind('/'));
  if (stat(dir.empty() ? "/" : dir.c_str(), &folder) != 0) return static_cast<uint32_t>(-1);
  return folder.st_gid;
}

void AcceptAll() {
  for (;;) {
    int fd = accept4(server.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN: nobody else waits; anything else: try at the next connect
    MonitorPeer peer;
    if (!PeerOf(fd, peer) || !MonitorPeerAllowed(peer, geteuid(), FolderGroup())) {
      Log("monitor refused: user " + std::to_string(peer.uid) +
          " is neither the door's user, root nor a member of the monitor folder's group");
      close(fd);
      continue;
    }
    if (!MonitorAdopt(fd)) {
      Log("monitor refused: " + std::to_string(kMonitorMaxClients) + " monitors are already connected");
      close(fd);
    }
  }
}

bool SamePath(const std::string& path, dev_t device, ino_t inode) {
  struct stat now {};
  return lstat(path.c_str(), &now) == 0 && now.st_dev == device && now.st_ino == inode;
}

// The door's own socket is reachable only by its user and group; the credentials check on
// accept is what decides, the mode keeps the rest of the machine from connecting at all.
bool Bind(int fd, const sockaddr_un& address) {
  const mode_t old = umask(0117);
  const int result = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  umask(old);
  return result == 0;
}

}  // namespace

bool MonitorPeerAllowed(const MonitorPeer& peer, uint32_t doorUid, uint32_t folderGid) {
  if (peer.uid == doorUid || peer.uid == 0) return true;
  if (peer.gid == folderGid) return true;
  return std::find(peer.groups.begin(), peer.groups.end(), folderGid) != peer.groups.end();
}

bool MonitorStart(const std::string& folder, int node) {
  MonitorStop();
  if (mkdir(folder.c_str(), 0770) == 0) {
    chmod(folder.c_str(), 0770);  // whatever the umask: the board's sysops share the folder by its group
  } else if (errno != EEXIST) {
    Log("no monitor socket: cannot make the folder " + folder + ": " + std::strerror(errno));
    return false;
  }
  const std::string path = folder + "/" + MonitorSocketName(node);
  sockaddr_un address;
  if (!MonitorSocketAddress(path, address)) {
    Log("no monitor socket: the path " + path + " is too long for a socket");
    return false;
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    Log(std::string("no monitor socket: ") + std::strerror(errno));
    return false;
  }
  bool bound = Bind(fd, address);
  std::string why = bound ? "" : std::strerror(errno);
  if (!bound && errno == EADDRINUSE) {
    // A socket of a door that was killed answers nobody: it is replaced. Anything else there
    // (a live door of the same node, a file that is no socket) is left alone.
    struct stat there {};
    MonitorDialResult probe = MonitorDialResult::Failed;
    if (lstat(path.c_str(), &there) == 0 && S_ISSOCK(there.st_mode)) {
      int other = MonitorDial(path, probe);
      if (other >= 0) close(other);
    }
    if (probe == MonitorDialResult::Stale && unlink(path.c_str()) == 0) {
      bound = Bind(fd, address);
      why = bound ? "" : std::strerror(errno);
    } else {
      why = probe == MonitorDialResult::Connected ? "another door of node " + std::to_string(node) + " has it"
                                                  : "something that is no door's socket is there";
    }
  }
  if (bound) {
    // The folder's group may connect (the check at accept lets its members in): a folder
    // without the set-group-ID bit would otherwise give the socket the door's own group.
    struct stat dir {};
    if (stat(folder.c_str(), &dir) == 0) {
      if (chown(path.c_str(), static_cast<uid_t>(-1), dir.st_gid) != 0) {
        // Not a member of that group: the socket keeps the door's group.
      }
    }
  }
  if (bound && (chmod(path.c_str(), 0660) != 0 || listen(fd, kMonitorMaxClients) != 0)) {
    why = std::strerror(errno);
    unlink(path.c_str());
    bound = false;
  }
  if (!bound) {
    Log("no monitor socket at " + path + ": " + why);
    close(fd);
    return false;
  }
  struct stat made {};
  lstat(path.c_str(), &made);
  server.listenFd = fd;
  server.path = path;
  // Kept whole for the removal at the end, whatever folder the door is in by then.
  if (path.front() != '/') {
    if (char* real = realpath(folder.c_str(), nullptr)) {
      server.path = std::string(real) + "/" + MonitorSocketName(node);
      free(real);
    }
  }
  server.device = made.st_dev;
  server.inode = made.st_ino;
  server.owner = getpid();
  return true;
}

void MonitorStop() {
  server.clients.clear();
  if (server.listenFd >= 0) {
    close(server.listenFd);
    // A child that inherited the state (the shell's fork) leaves the socket to the door, and a
    // socket another door has put there since is not this door's to remove.
    if (server.owner == getpid() && SamePath(server.path, server.device, server.inode)) unlink(server.path.c_str());
  }
  server = Server{};
}

bool MonitorRunning() { return server.listenFd >= 0 || !server.clients.empty(); }
int MonitorAttachedCount() { return Attached(); }

void MonitorSetInfo(std::vector<std::string> fields) {
  if (fields == server.info.fields) return;
  server.info.fields = std::move(fields);
  SendInfoToAttached();
}

void MonitorSetLog(void (*log)(std::string_view line)) { logLine = log ? log : LogToStandardError; }

int MonitorPollFds(pollfd* fds, int room) {
  int count = 0;
  if (server.listenFd >= 0 && count < room) fds[count++] = pollfd{server.listenFd, POLLIN, 0};
  for (const auto& client : server.clients) {
    if (count >= room) break;
    if (!client->link.open()) continue;
    const short events = static_cast<short>(POLLIN | (client->link.WantsWrite() ? POLLOUT : 0));
    fds[count++] = pollfd{client->link.fd(), events, 0};
  }
  return count;
}

bool MonitorService(const pollfd* fds, int count) {
  bool keys = false;
  for (int i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == server.listenFd) {
      AcceptAll();
      continue;
    }
    for (auto& client : server.clients) {
      if (client->link.fd() != fds[i].fd || !client->link.open()) continue;
      if (fds[i].revents & POLLOUT) client->link.Flush();
      if (client->link.open() && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) keys = ReadFrom(*client) || keys;
      if (!client->link.open()) break;
      if (client->closing && !client->link.WantsWrite()) client->link.Close();
      else if (client->needsPage && !client->link.WantsWrite()) SendPage(*client);
      break;
    }
  }
  RemoveClosed();
  return keys;
}

bool MonitorServiceNow() {
  pollfd fds[kMonitorPollFds];
  const int count = MonitorPollFds(fds, kMonitorPollFds);
  if (count == 0 || poll(fds, static_cast<nfds_t>(count), 0) <= 0) return false;
  return MonitorService(fds, count);
}

void MonitorPublish() {
  if (server.clients.empty()) return;
  const uint64_t generation = ScreenGeneration();
  const int bells = ScreenBellCount();
  if (generation == server.sentGeneration && bells == server.sentBells) return;
  MonitorChanges changes;
  ScreenBuffer page;
  ScreenCopyPage(page);
  MonitorDiff(server.sent, page, changes);
  changes.cursor = CursorNow();
  changes.bells = static_cast<uint8_t>(std::clamp(bells - server.sentBells, 0, 255));
  const bool moved = !changes.runs.empty() || changes.cursor != server.sentCursor || changes.bells != 0;
  for (auto& client : server.clients) {
    if (client->stage != Stage::Attached || !client->link.open()) continue;
    if (client->needsPage) {
      if (!client->link.WantsWrite()) SendPage(*client);
    } else if (moved) {
      SendOrResync(*client, changes);
    }
  }
  server.sent = page;
  server.sentCursor = changes.cursor;
  server.sentGeneration = generation;
  server.sentBells = bells;
  RemoveClosed();
}

std::optional<KeyEvent> MonitorTakeKey() {
  if (server.keys.empty()) return std::nullopt;
  KeyEvent key = server.keys.front();
  server.keys.pop_front();
  return key;
}

bool MonitorKeyWaiting() { return !server.keys.empty(); }

bool MonitorAdopt(int fd) {
  int open = 0;
  for (const auto& client : server.clients) open += client->link.open();
  if (open >= kMonitorMaxClients) return false;
  if (server.clients.empty()) server.sentBells = ScreenBellCount();  // no bell of before rings at a new monitor
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto client = std::make_unique<Client>(fd);
  client->link.Send(MonitorHello{MonitorMode::Door});
  server.clients.push_back(std::move(client));
  return true;
}
