#include "platform/monitor_server.h"

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "doubles/fake_wait_install.h"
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
            std::vector<std::string>{"monitor fell behind: what was queued for it is dropped, a whole page follows"});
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
  EXPECT_EQ(made.st_mode & 07777, 01770u);  // sticky: no member renames another's socket
  EXPECT_EQ(MonitorSocketShown(), "monitor/node-7.sock");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator("monitor")) names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"node-7.sock"});  // the private folder of the bind is gone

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

// Whatever holds node-N.sock, this door gets a socket of its own: a killed door's is replaced, a
// live door's and anything that is no socket are left alone and the next name is taken.
TEST_F(MonitorServerTest, AStaleSocketIsReplacedALiveOneAndOtherFilesAreLeftAlone) {
  mkdir("monitor", 0770);
  close(BoundSocket("monitor/node-2.sock", false));  // a door killed: nobody answers
  ASSERT_TRUE(MonitorStart("monitor", 2));
  EXPECT_EQ(MonitorSocketShown(), "monitor/node-2.sock");
  MonitorDialResult result;
  close(MonitorDial("monitor/node-2.sock", result));
  EXPECT_EQ(result, MonitorDialResult::Connected);
  MonitorStop();

  // Two doors that read the same node number (DORINFOA.DEF and DORINFO1.DEF both say node 1).
  int live = BoundSocket("monitor/node-3.sock", true);
  ASSERT_TRUE(MonitorStart("monitor", 3));
  EXPECT_EQ(MonitorSocketShown(), "monitor/node-3-2.sock");
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_NE(logged[0].find("node-3.sock is another running door's"), std::string::npos) << logged[0];
  close(MonitorDial("monitor/node-3-2.sock", result));
  EXPECT_EQ(result, MonitorDialResult::Connected);
  std::vector<MonitorSocketId> ids;
  for (const MonitorDoorSocket& door : MonitorListSockets("monitor")) ids.push_back(door.id);
  EXPECT_EQ(ids, (std::vector<MonitorSocketId>{{3, 1}, {3, 2}}));
  MonitorStop();
  close(MonitorDial("monitor/node-3.sock", result));
  EXPECT_EQ(result, MonitorDialResult::Connected);  // still the other door's
  close(live);

  WriteFile("monitor/node-4.sock", "notes");
  WriteFile("victim", "secret");
  symlink("../victim", "monitor/node-4-2.sock");
  logged.clear();
  ASSERT_TRUE(MonitorStart("monitor", 4));
  EXPECT_EQ(MonitorSocketShown(), "monitor/node-4-3.sock");
  EXPECT_EQ(ReadFile("monitor/node-4.sock"), "notes");
  struct stat link {};
  ASSERT_EQ(lstat("monitor/node-4-2.sock", &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(ReadFile("victim"), "secret");
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_NE(logged[0].find("node-4.sock is a file, no door's socket: left alone"), std::string::npos) << logged[0];
  EXPECT_NE(logged[1].find("node-4-2.sock is a link"), std::string::npos) << logged[1];
  int ofNode4 = 0;  // a link or a file of a socket's name is no door
  for (const MonitorDoorSocket& door : MonitorListSockets("monitor")) ofNode4 += door.id.node == 4;
  EXPECT_EQ(ofNode4, 1);
  MonitorStop();

  // A socket another door put in the place since is not removed by this door's end.
  ASSERT_TRUE(MonitorStart("monitor", 5));
  unlink("monitor/node-5.sock");
  int other = BoundSocket("monitor/node-5.sock", true);
  MonitorStop();
  close(MonitorDial("monitor/node-5.sock", result));
  EXPECT_EQ(result, MonitorDialResult::Connected);
  close(other);
}

// A door killed between its bind and the rename leaves its private folder: the next door of
// any node removes it, and never one of a process still running or another user's.
TEST_F(MonitorServerTest, APrivateFolderOfAKilledDoorIsSweptAtTheNextStart) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);  // a pid that is gone
  mkdir("monitor", 01770);
  const std::string killed = "monitor/.bind-" + std::to_string(child) + "-0";
  const std::string running = "monitor/.bind-" + std::to_string(getppid()) + "-0";
  const std::string full = "monitor/.bind-" + std::to_string(child) + "-1";
  for (const std::string& folder : {killed, running, full}) {
    mkdir(folder.c_str(), 0700);
    close(BoundSocket(folder + "/s", false));
  }
  WriteFile(full + "/notes", "x");  // not only the socket: left alone
  ASSERT_TRUE(MonitorStart("monitor", 1));
  EXPECT_FALSE(std::filesystem::exists(killed));
  EXPECT_TRUE(std::filesystem::exists(running + "/s"));
  EXPECT_TRUE(std::filesystem::exists(full + "/notes"));
  EXPECT_TRUE(std::filesystem::exists(full + "/s"));
  MonitorStop();
}

// What a member of the group may have put where the monitor folder goes: no monitor this run,
// a line in the log, and nothing changed or made through it.
TEST_F(MonitorServerTest, ALinkAFileOrAStrangersFolderAsTheMonitorFolderMeansNoMonitor) {
  struct Case {
    const char* what;
    void (*plant)();
    const char* log;
    bool needsRoot;
  } cases[] = {
      {"a link to another folder", [] { symlink("elsewhere", "monitor"); }, "it is a link, not a folder", false},
      {"a file", [] { WriteFile("monitor", "x"); }, "it is a file, not a folder", false},
      {"a folder of another user",
       [] {
         mkdir("monitor", 0777);
         chown("monitor", 65534, 65534);
       },
       "it belongs to user 65534, neither the door's user, root nor the owner of the folder it is in", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsRoot && geteuid() != 0) {
      std::cout << "skipped: " << c.what << " needs root to give a folder to another user\n";
      continue;
    }
    std::filesystem::remove_all("monitor");
    std::filesystem::remove_all("elsewhere");
    mkdir("elsewhere", 0700);
    c.plant();
    logged.clear();
    EXPECT_FALSE(MonitorStart("monitor", 1));
    EXPECT_FALSE(MonitorRunning());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], std::string("monitor: no monitor socket this run: the folder monitor: ") + c.log);
    struct stat folder {};
    ASSERT_EQ(stat("elsewhere", &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);  // never given to the group
    EXPECT_TRUE(std::filesystem::is_empty("elsewhere"));
  }
  if (geteuid() != 0) GTEST_SKIP() << "the folder of another user needs root (the other cases ran)";
}

// The window a member would race for: right after the bind. Whatever is swapped in then, by the
// socket's name or the folder's, no other file's mode, owner or place changes.
TEST_F(MonitorServerTest, ASwapRightAfterTheBindChangesNoOtherFile) {
  struct Case {
    const char* what;
    void (*swap)();
    const char* shown;
  } cases[] = {
      {"a link over the socket's name",
       [] {
         symlink("../victim", "monitor/link");
         rename("monitor/link", "monitor/node-1.sock");
       },
       "monitor/node-1-2.sock"},
      {"a link over the folder",
       [] {
         rename("monitor", "monitor.moved");
         symlink("elsewhere", "monitor");
       },
       "monitor/node-1.sock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("monitor");
    std::filesystem::remove_all("monitor.moved");
    std::filesystem::remove_all("elsewhere");
    mkdir("elsewhere", 0700);
    WriteFile("victim", "secret");
    chmod("victim", 0600);
    MonitorSetAfterBindForTests(c.swap);
    const bool started = MonitorStart("monitor", 1);
    MonitorSetAfterBindForTests(nullptr);
    EXPECT_TRUE(started);
    EXPECT_EQ(MonitorSocketShown(), c.shown);
    struct stat victim {
    }, folder{};
    ASSERT_EQ(stat("victim", &victim), 0);
    EXPECT_EQ(victim.st_mode & 07777, 0600u);
    EXPECT_EQ(victim.st_gid, getegid());
    ASSERT_EQ(stat("elsewhere", &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty("elsewhere"));
    MonitorStop();
  }
  // The door's socket went to the folder it checked, wherever that was renamed to.
  EXPECT_TRUE(std::filesystem::is_empty("monitor.moved"));  // and was removed from it at the end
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

// A connection that never greets is dropped when its greeting is due; idle ones never keep a
// sysop out: the oldest makes room for a new connection.
TEST_F(MonitorServerTest, AClientThatDoesNotGreetIsDroppedAndNeverKeepsASysopOut) {
  Peer idle;
  idle.Take();
  EXPECT_EQ(MonitorWakeInMs(), kMonitorGreetingTimeoutMs);
  ClockAdvanceMs(kMonitorGreetingTimeoutMs - 1);
  EXPECT_FALSE(idle.Closed());
  EXPECT_EQ(MonitorWakeInMs(), 1);
  ClockAdvanceMs(1);
  WaitInstall(nullptr);                                    // the system's wait, on the fake clock
  EXPECT_EQ(PlatformWait(0, false, false), kWakeTimeout);  // the wait serves the drop when it is due
  WaitInstallFake();
  EXPECT_TRUE(idle.Closed());
  EXPECT_EQ(logged, std::vector<std::string>{"monitor dropped: no greeting within 3 seconds"});
  EXPECT_EQ(MonitorWakeInMs(), -1);

  // Idle connections fill the room for greetings; a sysop's connection still gets in.
  ASSERT_TRUE(MonitorStart("monitor", 1));
  std::vector<std::unique_ptr<Peer>> idlers;
  MonitorDialResult result;
  for (int i = 0; i < kMonitorMaxGreeting; ++i) {
    idlers.push_back(std::make_unique<Peer>(MonitorDial("monitor/node-1.sock", result)));
    ClockAdvanceMs(10);
    MonitorServiceNow();
  }
  Peer sysop(MonitorDial("monitor/node-1.sock", result));
  sysop.Send(MonitorHello{MonitorMode::Attach});  // said as it connects, as the monitor does
  sysop.Take();
  sysop.Take();
  EXPECT_EQ(sysop.steering, true);
  EXPECT_TRUE(idlers[0]->Closed());  // the oldest idle one made room
  EXPECT_FALSE(idlers[1]->Closed());
  EXPECT_EQ(MonitorAttachedCount(), 1);
}

// A member who connects over and over with junk fills no log: a run notes a few dozen lines and
// then says that it stops.
TEST_F(MonitorServerTest, ARunLogsAFewDozenMonitorLinesAtMost) {
  for (int i = 0; i < 40; ++i) {
    Peer bad;
    bad.SendBytes(i % 2 ? "junk" : std::string("DM\x09", 3));  // two faults by turns
    EXPECT_TRUE(bad.Closed());
  }
  ASSERT_EQ(logged.size(), 25u);
  EXPECT_EQ(logged[23], "monitor dropped: bytes that are no monitor message");
  EXPECT_EQ(logged[24], "monitor: more monitor notices this run are not logged");
}

// With every slot attached, one more is told so, shown to its sysop, and closed; those attached
// are not disturbed.
TEST_F(MonitorServerTest, AMonitorBeyondTheAttachedSlotsGetsARefusalItCanShow) {
  std::vector<std::unique_ptr<Peer>> attached;
  for (int i = 0; i < kMonitorMaxClients; ++i) {
    attached.push_back(std::make_unique<Peer>());
    attached.back()->Attach();
  }
  EXPECT_EQ(MonitorAttachedCount(), kMonitorMaxClients);
  logged.clear();
  Peer ninth;
  ninth.Send(MonitorHello{MonitorMode::Attach});
  std::vector<MonitorMessage> got = ninth.Take();
  for (const MonitorMessage& message : ninth.Take()) got.push_back(message);
  ASSERT_EQ(CountOf<MonitorRefusal>(got), 1);
  EXPECT_EQ(CountOf<MonitorPage>(got), 0);
  for (const MonitorMessage& message : got) {
    if (const auto* refusal = std::get_if<MonitorRefusal>(&message)) {
      EXPECT_EQ(refusal->text, "8 monitors are attached to this door already; try again when one detaches.");
    }
  }
  EXPECT_TRUE(ninth.Closed());
  EXPECT_EQ(logged, std::vector<std::string>{"monitor refused: 8 monitors are attached already"});
  EXPECT_EQ(MonitorAttachedCount(), kMonitorMaxClients);
  EXPECT_FALSE(attached[0]->Closed());

  // One detaches: the next one is taken.
  attached[3]->Send(MonitorDetach{});
  EXPECT_TRUE(attached[3]->Closed());
  Peer next;
  next.Attach();
  EXPECT_EQ(next.pages, 1);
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
