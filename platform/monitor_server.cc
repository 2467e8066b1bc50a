#include "platform/monitor_server.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/clock.h"
#include "platform/screen.h"

namespace {

constexpr size_t kKeyQueue = 128;  // as many keys as the keyboard holds back
constexpr int kLogLines = 24;      // a run's lines, at most: a member's flood of bad connects fills no log
constexpr char kSocketInPrivate[] = "s";

enum class Stage { Greeting, Answered, Attached };  // Answered: a list or a refusal, closed once sent

struct Client {
  Client(int fd, int64_t by) : link(fd), greetBy(by) {}
  MonitorConnection link;
  Stage stage = Stage::Greeting;
  bool steering = false;
  bool needsPage = false;  // attached, or fell behind: the next send is a whole page
  bool closing = false;    // answered: closed once the queue is out
  bool resynced = false;
  uint64_t attachOrder = 0;
  int64_t greetBy;  // monotonic ms: dropped when still greeting then
};

struct Server {
  int listenFd = -1;
  int folderFd = -1;  // the checked folder: every later call by name is relative to it
  std::string name;   // the socket's name in it
  std::string shown;  // folder/name, for the log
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
  int logged = 0;
};

void LogNowhere(std::string_view) {}

Server server;
void (*logLine)(std::string_view) = LogNowhere;
void (*afterBind)() = nullptr;

void Log(const std::string& line) {
  if (server.logged > kLogLines) return;
  ++server.logged;
  logLine(server.logged > kLogLines ? std::string("monitor: more monitor notices this run are not logged") : line);
}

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
  if (!client.resynced) Log("monitor fell behind: what was queued for it is dropped, a whole page follows");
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

void Answer(Client& client, const MonitorMessage& message) {
  client.stage = Stage::Answered;
  client.link.Send(message);
  client.closing = true;
}

void Attach(Client& client) {
  if (Attached() >= kMonitorMaxClients) {
    Log("monitor refused: " + std::to_string(kMonitorMaxClients) + " monitors are attached already");
    Answer(client, MonitorRefusal{std::to_string(kMonitorMaxClients) +
                                  " monitors are attached to this door already; try again when one detaches."});
    return;
  }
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
      Answer(client, InfoNow());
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
  if (client.stage == Stage::Answered) return false;  // what a closing client still says is not heard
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

// After a client's turn: an answered one is closed once its answer is out, one that fell behind
// gets its page once its queue is.
void Settle(Client& client) {
  if (!client.link.open() || client.link.WantsWrite()) return;
  if (client.closing) client.link.Close();
  else if (client.needsPage) SendPage(client);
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

void DropLateGreeters() {
  const int64_t now = ClockMonotonicMs();
  for (auto& client : server.clients)
    if (client->link.open() && client->stage == Stage::Greeting && now >= client->greetBy)
      Drop(*client, "no greeting within " + std::to_string(kMonitorGreetingTimeoutMs / 1000) + " seconds");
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
  if (server.folderFd < 0 || fstat(server.folderFd, &folder) != 0) return static_cast<uint32_t>(-1);
  return folder.st_gid;
}

bool AcceptAll() {
  bool keys = false;
  for (;;) {
    int fd = accept4(server.listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return keys;  // EAGAIN: nobody else waits; anything else: try at the next connect
    MonitorPeer peer;
    if (!PeerOf(fd, peer) || !MonitorPeerAllowed(peer, geteuid(), FolderGroup())) {
      Log("monitor refused: user " + std::to_string(peer.uid) +
          " is neither the door's user, root nor a member of the monitor folder's group");
      close(fd);
      continue;
    }
    MonitorAdopt(fd);
    // A monitor says hello as it connects: taken now, it is past its greeting before the next
    // connect can push it out.
    Client& client = *server.clients.back();
    keys = ReadFrom(client) || keys;
    Settle(client);
  }
}

// ---- The folder and the socket, never by a name a member of the group could swap ----

// Runs call with the process's folder at dirFd and goes back: bind and connect take a path,
// and a bare name there is resolved in the checked folder itself, whatever was renamed on the
// way to it since. The door is single-threaded and nothing between the two changes of folder
// opens a file.
template <typename Call>
int InFolder(int dirFd, Call call) {
  const int back = open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (back < 0) return -1;
  int result = -1;
  if (fchdir(dirFd) == 0) result = call();
  const int err = errno;
  if (fchdir(back) != 0) {
    // The folder the door was in is still open here: going back cannot fail short of a kernel fault.
  }
  close(back);
  errno = err;
  return result;
}

std::string Kind(const struct stat& there) {
  if (S_ISLNK(there.st_mode)) return "a link";
  if (S_ISDIR(there.st_mode)) return "a folder";
  if (S_ISREG(there.st_mode)) return "a file";
  if (S_ISSOCK(there.st_mode)) return "a socket";
  return "no file of a kind the door makes";
}

// The monitor folder: made here when missing (sticky, so that no member can rename or remove
// another's socket), then opened without following a link and judged on its descriptor. The
// door's user, root or the owner of the folder it is in may own it; anything else there could
// be a member's. -1 with why.
int OpenFolder(const std::string& folder, std::string& why) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) base = ".";
  // The way to the folder's parent is the sysop's setting (the working folder, DOOR_MONITOR_DIR).
  const int parentFd = open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (parentFd < 0) {
    why = "cannot reach " + parent + ": " + std::strerror(errno);
    return -1;
  }
  struct stat above {};
  fstat(parentFd, &above);
  const mode_t old = umask(0);  // the mode as given, whatever the board's umask
  const bool made = mkdirat(parentFd, base.c_str(), 01770) == 0;
  const int mkdirError = errno;
  umask(old);
  if (!made && mkdirError != EEXIST) {
    close(parentFd);
    why = "cannot make it: " + std::string(std::strerror(mkdirError));
    return -1;
  }
  int fd = openat(parentFd, base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) fd = openat(parentFd, base.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int openError = errno;
  struct stat there {};
  if (fd < 0 || fstat(fd, &there) != 0 || !S_ISDIR(there.st_mode)) {
    struct stat named {};
    if (fstatat(parentFd, base.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(named.st_mode))
      why = "it is " + Kind(named) + ", not a folder";
    else why = std::strerror(fd < 0 ? openError : ENOTDIR);
    if (fd >= 0) close(fd);
    close(parentFd);
    return -1;
  }
  close(parentFd);
  const uid_t me = geteuid();
  if (there.st_uid != me && there.st_uid != 0 && there.st_uid != above.st_uid) {
    why = "it belongs to user " + std::to_string(there.st_uid) +
          ", neither the door's user, root nor the owner of the folder it is in";
    close(fd);
    return -1;
  }
  // Ours and not sticky (made by hand): the bit is added on the descriptor; it only ever narrows
  // what the folder's group may do.
  if (there.st_uid == me && !(there.st_mode & S_ISVTX)) {
    if (fchmod(fd, (there.st_mode & 07777) | S_ISVTX) != 0) {
      // An O_PATH descriptor (a folder the door may not list): left as it is.
    }
  }
  return fd;
}

bool OnlyTheSocketIn(int dirFd) {
  DIR* dir = fdopendir(dup(dirFd));
  if (!dir) return false;
  bool only = true;
  while (dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && name != kSocketInPrivate) only = false;
  }
  closedir(dir);
  return only;
}

// The private folders of doors killed between their bind and its rename (a moment, but a kill
// -9 can land in it): this user's, of a process gone, and holding nothing but the socket.
void SweepPrivateFolders(int folderFd) {
  const int listFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* dir = fdopendir(listFd);
  if (!dir) {
    close(listFd);
    return;
  }
  std::vector<std::string> gone;
  while (dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(".bind-")) continue;
    const long pid = std::strtol(entry->d_name + 6, nullptr, 10);
    if (pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) gone.emplace_back(name);
  }
  closedir(dir);
  for (const std::string& name : gone) {
    const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat there {};
    if (fd >= 0 && fstat(fd, &there) == 0 && there.st_uid == geteuid() && OnlyTheSocketIn(fd)) {
      unlinkat(fd, kSocketInPrivate, 0);
      unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
    }
    if (fd >= 0) close(fd);
  }
}

// A private folder of the door's in the monitor folder: nobody else may enter it, so the
// socket in it can be given its group and mode by name without a member swapping it. -1 when
// it cannot be made (its name is given back for the removal).
int MakePrivateFolder(int folderFd, std::string& name) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = ".bind-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
    if (mkdirat(folderFd, name.c_str(), 0700) == 0) break;
    if (errno != EEXIST) return -1;
    name.clear();
  }
  if (name.empty()) return -1;
  const int fd = openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat there {};
  if (fd >= 0 && fstat(fd, &there) == 0 && there.st_uid == geteuid() && (there.st_mode & 077) == 0) return fd;
  if (fd >= 0) close(fd);
  name.clear();  // not the folder just made: not this door's to remove
  return -1;
}

// The socket's mode comes from the umask at bind: 0660, never set afterwards by name.
bool BindHere(int fd) {
  sockaddr_un address;
  MonitorSocketAddress(kSocketInPrivate, address);
  const mode_t old = umask(0117);
  const int result = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  umask(old);
  return result == 0;
}

// The name a live door does not hold: node-N.sock, else node-N-2.sock and on. A socket nobody
// answers is a killed door's and is removed; anything else of those names is left alone.
// renameat2 with RENAME_NOREPLACE (linkat where the file system has no such rename) takes a
// name only while it is free, so two doors starting at once never take one name.
bool Publish(int privateFd, int folderFd, const std::string& folderShown, int node, std::string& name) {
  for (int instance = 1, retries = 0; instance <= kMonitorDoorsPerNode;) {
    name = MonitorSocketName(node, instance);
    int moved = renameat2(privateFd, kSocketInPrivate, folderFd, name.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
      moved = linkat(privateFd, kSocketInPrivate, folderFd, name.c_str(), 0);
      if (moved == 0) unlinkat(privateFd, kSocketInPrivate, 0);
    }
    if (moved == 0) return true;
    if (errno != EEXIST) return false;
    struct stat there {};
    if (fstatat(folderFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
      if (++retries > 4) return false;  // gone meanwhile: the name is tried again
      continue;
    }
    if (!S_ISSOCK(there.st_mode)) {
      Log("monitor: " + folderShown + "/" + name + " is " + Kind(there) + ", no door's socket: left alone");
      ++instance;
      continue;
    }
    MonitorDialResult probe = MonitorDialResult::Failed;
    const int other = InFolder(folderFd, [&] { return MonitorDial(name, probe); });
    if (other >= 0) close(other);
    if (probe == MonitorDialResult::Stale && ++retries <= 4 && unlinkat(folderFd, name.c_str(), 0) == 0) continue;
    if (probe == MonitorDialResult::Connected)
      Log("monitor: " + folderShown + "/" + name + " is another running door's of node " + std::to_string(node));
    ++instance;
  }
  return false;
}

}  // namespace

bool MonitorPeerAllowed(const MonitorPeer& peer, uint32_t doorUid, uint32_t folderGid) {
  if (peer.uid == doorUid || peer.uid == 0) return true;
  if (peer.gid == folderGid) return true;
  return std::find(peer.groups.begin(), peer.groups.end(), folderGid) != peer.groups.end();
}

bool MonitorStart(const std::string& folder, int node) {
  MonitorStop();
  std::string why;
  const int folderFd = OpenFolder(folder, why);
  if (folderFd < 0) {
    Log("monitor: no monitor socket this run: the folder " + folder + ": " + why);
    return false;
  }
  SweepPrivateFolders(folderFd);
  std::string privateName;
  const int privateFd = MakePrivateFolder(folderFd, privateName);
  const int fd = privateFd < 0 ? -1 : socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  bool bound = fd >= 0 && InFolder(privateFd, [fd] { return BindHere(fd) ? 0 : -1; }) == 0;
  if (!bound) why = privateFd < 0 ? "no private folder for the socket in it" : std::strerror(errno);
  struct stat made {};
  if (bound && afterBind) afterBind();
  if (bound && (fstatat(privateFd, kSocketInPrivate, &made, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISSOCK(made.st_mode))) {
    bound = false;
    why = "the socket just made is gone";
  }
  if (bound) {
    // The folder's group may connect (the check at accept lets its members in): a folder
    // without the set-group-ID bit would otherwise give the socket the door's own group. Not a
    // member of that group: the socket keeps the door's.
    struct stat dir {};
    if (fstat(folderFd, &dir) == 0 && dir.st_gid != made.st_gid &&
        fchownat(privateFd, kSocketInPrivate, static_cast<uid_t>(-1), dir.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
    }
  }
  if (bound && listen(fd, kMonitorMaxClients + kMonitorMaxGreeting) != 0) {
    bound = false;
    why = std::strerror(errno);
  }
  std::string name;
  if (bound && !Publish(privateFd, folderFd, folder, node, name)) {
    bound = false;
    why = errno == EEXIST ? "every name of node " + std::to_string(node) + " is taken" : std::strerror(errno);
  }
  if (privateFd >= 0) {
    unlinkat(privateFd, kSocketInPrivate, 0);  // left there only when it was not published
    close(privateFd);
  }
  if (!privateName.empty()) unlinkat(folderFd, privateName.c_str(), AT_REMOVEDIR);
  if (!bound) {
    Log("monitor: no monitor socket this run in " + folder + ": " + why);
    if (fd >= 0) close(fd);
    close(folderFd);
    return false;
  }
  server.listenFd = fd;
  server.folderFd = folderFd;
  server.name = name;
  server.shown = folder + "/" + name;
  server.device = made.st_dev;  // a rename keeps the inode
  server.inode = made.st_ino;
  server.owner = getpid();
  return true;
}

void MonitorStop() {
  server.clients.clear();
  if (server.listenFd >= 0) close(server.listenFd);
  if (server.folderFd >= 0) {
    // A child that inherited the state (the shell's fork) leaves the socket to the door, and a
    // socket another door has put there since is not this door's to remove. Relative to the
    // folder's descriptor, whatever folder the door is in by then.
    struct stat now {};
    if (server.owner == getpid() && fstatat(server.folderFd, server.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == server.device && now.st_ino == server.inode)
      unlinkat(server.folderFd, server.name.c_str(), 0);
    close(server.folderFd);
  }
  server = Server{};
}

std::string MonitorSocketShown() { return server.shown; }

bool MonitorRunning() { return server.listenFd >= 0 || !server.clients.empty(); }
int MonitorAttachedCount() { return Attached(); }

void MonitorSetInfo(std::vector<std::string> fields) {
  if (fields == server.info.fields) return;
  server.info.fields = std::move(fields);
  SendInfoToAttached();
}

void MonitorSetLog(void (*log)(std::string_view line)) { logLine = log ? log : LogNowhere; }
void MonitorSetAfterBindForTests(void (*hook)()) { afterBind = hook; }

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
  DropLateGreeters();
  bool keys = false;
  for (int i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == server.listenFd) {
      keys = AcceptAll() || keys;
      continue;
    }
    for (auto& client : server.clients) {
      if (client->link.fd() != fds[i].fd || !client->link.open()) continue;
      if (fds[i].revents & POLLOUT) client->link.Flush();
      if (client->link.open() && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) keys = ReadFrom(*client) || keys;
      Settle(*client);
      break;
    }
  }
  RemoveClosed();
  return keys;
}

bool MonitorServiceNow() {
  pollfd fds[kMonitorPollFds];
  const int count = MonitorPollFds(fds, kMonitorPollFds);
  if (count == 0 || poll(fds, static_cast<nfds_t>(count), 0) <= 0) {
    DropLateGreeters();
    RemoveClosed();
    return false;
  }
  return MonitorService(fds, count);
}

int64_t MonitorWakeInMs() {
  int64_t soonest = -1;
  const int64_t now = ClockMonotonicMs();
  for (const auto& client : server.clients)
    if (client->link.open() && client->stage == Stage::Greeting) {
      const int64_t left = std::max<int64_t>(0, client->greetBy - now);
      soonest = soonest < 0 ? left : std::min(soonest, left);
    }
  return soonest;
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
  Client* oldest = nullptr;
  int waiting = 0;
  for (const auto& client : server.clients)
    if (client->link.open() && client->stage != Stage::Attached) {
      ++waiting;
      if (!oldest || client->greetBy < oldest->greetBy) oldest = client.get();
    }
  // Idle connections never fill the door: the longest waiting makes room.
  if (waiting >= kMonitorMaxGreeting && oldest) Drop(*oldest, "a connection still greeting made room for a new one");
  if (server.clients.empty()) server.sentBells = ScreenBellCount();  // no bell of before rings at a new monitor
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto client = std::make_unique<Client>(fd, ClockMonotonicMs() + kMonitorGreetingTimeoutMs);
  client->link.Send(MonitorHello{MonitorMode::Door});
  server.clients.push_back(std::move(client));
  return true;
}
