#include "platform/monitor_server.h"

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door_fixture.h"
#include "platform/wait.h"

namespace {

std::vector<std::string> logged;
void Capture(std::string_view line) { logged.emplace_back(line); }

// The monitor's side of a socketpair whose other end the door adopted.
class Peer {
 public:
  Peer() {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    link_ = std::make_unique<MonitorConnection>(ends[0]);
    doorEnd_ = ends[1];
    EXPECT_TRUE(MonitorAdopt(ends[1]));
  }
  explicit Peer(int fd) : link_(std::make_unique<MonitorConnection>(fd)) {}

  void Send(const MonitorMessage& message) { link_->Send(message); }
  void SendBytes(const std::string& bytes) {
    ASSERT_EQ(write(link_->fd(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // What the door has sent so far, after the door has serviced what this end sent.
  std::vector<MonitorMessage> Take() {
    MonitorServiceNow();
    std::vector<MonitorMessage> got;
    open_ = link_->Receive(got);
    for (const MonitorMessage& message : got) Track(message);
    return got;
  }
  bool Closed() {
    Take();
    return !open_;
  }
  void Attach() {
    Send(MonitorHello{MonitorMode::Attach});
    Take();
    Take();  // a connection accepted by the first pass is serviced by the second
  }
  void Close() { link_->Close(); }
  MonitorConnection& link() { return *link_; }
  int doorEnd() const { return doorEnd_; }

  ScreenBuffer page{};
  MonitorCursor cursor;
  std::optional<bool> steering;
  MonitorInfo info;
  int pages = 0;

 private:
  void Track(const MonitorMessage& message) {
    if (auto* p = std::get_if<MonitorPage>(&message)) {
      page = p->cells;
      cursor = p->cursor;
      ++pages;
    } else if (auto* c = std::get_if<MonitorChanges>(&message)) {
      MonitorApply(*c, page);
      cursor = c->cursor;
    } else if (auto* r = std::get_if<MonitorRole>(&message)) {
      steering = r->steering;
    } else if (auto* i = std::get_if<MonitorInfo>(&message)) {
      info = *i;
    }
  }
  std::unique_ptr<MonitorConnection> link_;
  int doorEnd_ = -1;
  bool open_ = true;
};

ScreenBuffer ModelPage() {
  ScreenBuffer page;
  ScreenCopyPage(page);
  return page;
}

template <typename T>
int CountOf(const std::vector<MonitorMessage>& messages) {
  int count = 0;
  for (const MonitorMessage& message : messages) count += std::holds_alternative<T>(message);
  return count;
}

class MonitorServerTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    MonitorStop();
    logged.clear();
    MonitorSetLog(Capture);
  }
  void TearDown() override {
    MonitorStop();
    MonitorSetLog(nullptr);
    DoorTest::TearDown();
  }
};

TEST_F(MonitorServerTest, AnAttachedMonitorGetsTheWholePageThenOnlyWhatChanged) {
  ConsoleWrite("\x1b[1;1fWaiting at the prompt");
  Peer peer;
  std::vector<MonitorMessage> hello = peer.Take();
  ASSERT_EQ(hello.size(), 1u);
  EXPECT_EQ(std::get<MonitorHello>(hello[0]).mode, MonitorMode::Door);

  MonitorSetInfo({"1", "JANE CALLER", "45", "0"});
  peer.Attach();
  EXPECT_EQ(peer.steering, true);
  EXPECT_EQ(peer.pages, 1);
  EXPECT_EQ(peer.page, ModelPage());
  EXPECT_EQ(peer.info, (MonitorInfo{1, {"1", "JANE CALLER", "45", "0"}}));
  EXPECT_EQ(peer.cursor, (MonitorCursor{1, 22, true}));

  ConsoleWrite("\x1b[10;5fHello\x1b[24;1f\x1b[0;30;47m status row ");
  MonitorPublish();
  std::vector<MonitorMessage> changes = peer.Take();
  EXPECT_EQ(CountOf<MonitorChanges>(changes), 1);
  EXPECT_EQ(peer.page, ModelPage());
  EXPECT_EQ(peer.cursor.row, 24);

  MonitorPublish();  // nothing moved: nothing sent
  EXPECT_TRUE(peer.Take().empty());
  MonitorSetInfo({"1", "JANE CALLER", "45", "0"});  // the same record: nothing sent
  EXPECT_TRUE(peer.Take().empty());
  MonitorSetInfo({"1", "JANE CALLER", "50", "0"});
  EXPECT_EQ(CountOf<MonitorInfo>(peer.Take()), 1);
  EXPECT_EQ(peer.info.fields[2], "50");
}

TEST_F(MonitorServerTest, TheFirstAttachedSteersUntilItDetachesThenTheNextDoes) {
  Peer first, second;
  first.Attach();
  second.Attach();
  EXPECT_EQ(first.steering, true);
  EXPECT_EQ(second.steering, false);
  EXPECT_EQ(first.Take().empty(), false);  // the count of monitors went to 2
  EXPECT_EQ(first.info.monitors, 2);
  EXPECT_EQ(MonitorAttachedCount(), 2);

  second.Send(MonitorKey{{Key::Up, 0}});
  EXPECT_FALSE(MonitorServiceNow());
  EXPECT_FALSE(MonitorKeyWaiting());
  first.Send(MonitorKey{{Key::F10, 0}});
  first.Send(MonitorKey{{Key::Char, 'y'}});
  EXPECT_TRUE(MonitorServiceNow());
  EXPECT_EQ(MonitorTakeKey(), (KeyEvent{Key::F10, 0}));
  EXPECT_EQ(MonitorTakeKey(), (KeyEvent{Key::Char, 'y'}));
  EXPECT_FALSE(MonitorTakeKey());

  first.Send(MonitorDetach{});
  EXPECT_TRUE(first.Closed());
  second.Take();
  EXPECT_EQ(second.steering, true);
  EXPECT_EQ(second.info.monitors, 1);
  second.Send(MonitorKey{{Key::Down, 0}});
  EXPECT_TRUE(MonitorServiceNow());
  EXPECT_EQ(MonitorTakeKey(), (KeyEvent{Key::Down, 0}));
  EXPECT_TRUE(logged.empty()) << logged[0];  // a detach is no fault

  // A monitor killed without a word ends the same way.
  second.Close();
  MonitorServiceNow();
  EXPECT_EQ(MonitorAttachedCount(), 0);
}

TEST_F(MonitorServerTest, ABadMessageDropsThatMonitorWithALogLineAndNothingElse) {
  const std::string key = MonitorEncode(MonitorKey{{Key::Up, 0}});
  struct Case {
    const char* what;
    std::string bytes;
    const char* log;
  } cases[] = {
      {"garbage", "\x1b[A", "no monitor message"},
      {"another version", std::string("DM\x02\x06\x02\x00", 6), "version 2"},
      {"oversized", std::string("DM\x01\x03\xff\xff", 6), "oversized"},
      {"malformed", std::string("DM\x01\x06\x02\x00\x1b\x00", 8), "malformed"},  // no such key
      {"a page to the door", MonitorEncode(MonitorPage{}), "out of place"},
      {"a second hello", MonitorEncode(MonitorHello{MonitorMode::Attach}), "out of place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    logged.clear();
    Peer bad, good;
    bad.Attach();
    good.Attach();
    bad.SendBytes(c.bytes + key);
    EXPECT_TRUE(bad.Closed());
    EXPECT_FALSE(MonitorKeyWaiting());  // the key behind the fault is not taken
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(c.log), std::string::npos) << logged[0];
    EXPECT_FALSE(good.Closed());
    EXPECT_EQ(good.steering, true);  // the one left steers now
    good.Close();
    MonitorServiceNow();
  }

  logged.clear();
  Peer cut;
  cut.Attach();
  cut.SendBytes(key.substr(0, 7));
  cut.Close();
  MonitorServiceNow();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("truncated"), std::string::npos);
  EXPECT_FALSE(MonitorKeyWaiting());
}

// The door never waits for a monitor that does not read: its queue is bounded, and once it
// reads again it is brought back with a whole page.
TEST_F(MonitorServerTest, AMonitorThatStopsReadingIsResynchronisedNeverWaitedFor) {
  Peer slow;
  int small = 4096;
  setsockopt(slow.doorEnd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  slow.Attach();
  const int pagesBefore = slow.pages;
  for (int round = 0; round < 200; ++round) {
    ConsoleWrite(round % 2 ? "\x1b[0;37;44m\x1b[2J" : "\x1b[0;31;40m\x1b[2J");  // every cell changes
    ConsoleWrite("round " + std::to_string(round));
    MonitorPublish();
  }
  // The monitor reads again: the door writes on as the socket takes it.
  for (int i = 0; i < 1000 && slow.page != ModelPage(); ++i) slow.Take();
  EXPECT_EQ(slow.page, ModelPage());
  EXPECT_GT(slow.pages, pagesBefore);
  EXPECT_EQ(logged,
            std::vector<std::string>{"a monitor fell behind: what was queued for it is dropped, a whole page follows"});
  EXPECT_EQ(slow.link().fault(), MonitorFault::None);  // the stream stayed whole through the drop
  EXPECT_FALSE(slow.Closed());
}

TEST_F(MonitorServerTest, AListingIsAnsweredWithTheInfoRecordAndClosed) {
  MonitorSetInfo({"3", "JOHN", "12", "4"});
  Peer watching;
  watching.Attach();
  Peer lister;
  lister.Send(MonitorHello{MonitorMode::List});
  std::vector<MonitorMessage> got = lister.Take();
  EXPECT_TRUE(lister.Closed());
  EXPECT_EQ(lister.info, (MonitorInfo{1, {"3", "JOHN", "12", "4"}}));
  EXPECT_EQ(CountOf<MonitorPage>(got), 0);
  EXPECT_EQ(MonitorAttachedCount(), 1);
}

// What the wait polls: only a connect with nobody attached, only input from a monitor with
// nothing queued for it. Anything more would wake an idle door.
TEST_F(MonitorServerTest, AnIdleDoorPollsForConnectsAndInputOnly) {
  pollfd fds[kMonitorPollFds];
  EXPECT_EQ(MonitorPollFds(fds, kMonitorPollFds), 0);  // no socket at all
  ASSERT_TRUE(MonitorStart("monitor", 1));
  ASSERT_EQ(MonitorPollFds(fds, kMonitorPollFds), 1);
  EXPECT_EQ(fds[0].events, POLLIN);
  EXPECT_EQ(poll(fds, 1, 0), 0);
  Peer peer;
  peer.Attach();
  ConsoleWrite("x");
  MonitorPublish();
  ASSERT_EQ(MonitorPollFds(fds, kMonitorPollFds), 2);
  EXPECT_EQ(fds[1].events, POLLIN);
  EXPECT_EQ(poll(fds, 2, 0), 0);
}

TEST_F(MonitorServerTest, TheSocketIsMadeForUserAndGroupAndRemovedAtTheEnd) {
  ASSERT_TRUE(MonitorStart("monitor", 7));
  struct stat made {};
  ASSERT_EQ(lstat("monitor/node-7.sock", &made), 0);
  EXPECT_TRUE(S_ISSOCK(made.st_mode));
  EXPECT_EQ(made.st_mode & 0777, 0660u);
  ASSERT_EQ(lstat("monitor", &made), 0);
  EXPECT_EQ(made.st_mode & 0777, 0770u);

  MonitorDialResult result;
  Peer peer(MonitorDial("monitor/node-7.sock", result));
  EXPECT_EQ(result, MonitorDialResult::Connected);
  peer.Attach();
  EXPECT_EQ(peer.steering, true);
  EXPECT_EQ(MonitorListSockets("monitor").size(), 1u);

  MonitorStop();
  EXPECT_NE(lstat("monitor/node-7.sock", &made), 0);
  EXPECT_TRUE(peer.Closed());
  MonitorStop();  // twice is harmless
  MonitorDial("monitor/node-7.sock", result);
  EXPECT_EQ(result, MonitorDialResult::NoDoor);
}

int BoundSocket(const std::string& path, bool listening) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  if (listening) listen(fd, 1);
  return fd;
}

TEST_F(MonitorServerTest, AStaleSocketIsReplacedALiveOneAndOtherFilesAreLeftAlone) {
  mkdir("monitor", 0770);
  close(BoundSocket("monitor/node-2.sock", false));  // a door killed: nobody answers
  ASSERT_TRUE(MonitorStart("monitor", 2));
  MonitorDialResult result;
  close(MonitorDial("monitor/node-2.sock", result));
  EXPECT_EQ(result, MonitorDialResult::Connected);
  MonitorStop();

  int live = BoundSocket("monitor/node-3.sock", true);
  EXPECT_FALSE(MonitorStart("monitor", 3));
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("another door of node 3"), std::string::npos) << logged[0];
  close(MonitorDial("monitor/node-3.sock", result));
  EXPECT_EQ(result, MonitorDialResult::Connected);  // still the other door's
  close(live);

  WriteFile("monitor/node-4.sock", "notes");
  EXPECT_FALSE(MonitorStart("monitor", 4));
  EXPECT_EQ(ReadFile("monitor/node-4.sock"), "notes");

  // A socket another door put in the place since is not removed by this door's end.
  ASSERT_TRUE(MonitorStart("monitor", 5));
  unlink("monitor/node-5.sock");
  int other = BoundSocket("monitor/node-5.sock", true);
  MonitorStop();
  close(MonitorDial("monitor/node-5.sock", result));
  EXPECT_EQ(result, MonitorDialResult::Connected);
  close(other);
}

// The wait serves the monitors itself: an attach is answered and the steering monitor's keys
// wake a wait for keys, read as the monitor's.
TEST_F(MonitorServerTest, TheWaitServesMonitorsAndTheirKeysWakeItAsTheMonitors) {
  ClockUseReal();
  Peer peer;
  peer.Send(MonitorHello{MonitorMode::Attach});
  peer.Send(MonitorKey{{Key::F5, 0}});
  EXPECT_EQ(PlatformWait(10000, false, true), kWakeKeyboard);
  peer.Take();
  EXPECT_EQ(peer.steering, true);
  EXPECT_EQ(peer.pages, 1);
  KeyboardFakeType("a");
  EXPECT_EQ(KeyboardRead(), (KeyEvent{Key::F5, 0}));
  EXPECT_EQ(KeyboardLastOrigin(), KeyOrigin::Monitor);
  EXPECT_EQ(KeyboardRead(), (KeyEvent{Key::Char, 'a'}));
  EXPECT_EQ(KeyboardLastOrigin(), KeyOrigin::Console);

  // The tests' own wait sees a monitor's key too.
  ClockUseFake(ClockTime{1993, 1, 31, 12, 34, 56, 0});
  const int64_t start = ClockMonotonicMs();
  peer.Send(MonitorKey{{Key::Up, 0}});
  MonitorServiceNow();
  EXPECT_EQ(PlatformWait(1000, false, true), kWakeKeyboard);
  EXPECT_EQ(ClockMonotonicMs(), start);
  EXPECT_EQ(KeyboardRead(), (KeyEvent{Key::Up, 0}));
}

TEST(MonitorPeer, TheDoorsUserRootAndTheFolderGroupMayAttach) {
  struct Case {
    MonitorPeer peer;
    bool allowed;
  } cases[] = {
      {{1000, 1000, {}}, true},       // the door's user
      {{0, 0, {}}, true},             // root
      {{1001, 50, {}}, true},         // the folder's group as its own
      {{1001, 1001, {7, 50}}, true},  // or among its groups
      {{1001, 1001, {7}}, false},
      {{1001, 1000, {}}, false},  // the door's user's group is not the folder's
  };
  for (const Case& c : cases) EXPECT_EQ(MonitorPeerAllowed(c.peer, 1000, 50), c.allowed) << c.peer.uid;
}

// Under another uid for real (root only): refused with a log line, unless of the folder's group.
TEST_F(MonitorServerTest, AClientOfAnotherUserIsRefusedUnlessOfTheFoldersGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  ASSERT_TRUE(MonitorStart("monitor", 9));
  // Reachable for everyone, so that the check at accept is what refuses.
  chmod(dir_.c_str(), 0711);
  chmod("monitor", 0771);
  chmod("monitor/node-9.sock", 0666);
  for (bool member : {false, true}) {
    chown("monitor", 0, member ? 65534 : 0);
    logged.clear();
    pid_t child = fork();
    if (child == 0) {
      gid_t none = 65534;
      if (setgroups(0, nullptr) != 0 || setgid(none) != 0 || setuid(65534) != 0) _exit(3);
      MonitorDialResult result;
      int fd = MonitorDial("monitor/node-9.sock", result);
      if (fd < 0) _exit(4);
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 5000);
      char buffer[16];
      _exit(recv(fd, buffer, sizeof buffer, 0) > 0 ? 0 : 1);  // 0: greeted, 1: closed at once
    }
    pollfd fds[kMonitorPollFds];
    const int count = MonitorPollFds(fds, kMonitorPollFds);
    ASSERT_EQ(poll(fds, static_cast<nfds_t>(count), 5000), 1);
    MonitorService(fds, count);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), member ? 0 : 1) << "member " << member;
    EXPECT_EQ(logged.size(), member ? 0u : 1u);
    if (!member) {
      EXPECT_NE(logged[0].find("user 65534"), std::string::npos) << logged[0];
    }
  }
}

}  // namespace
