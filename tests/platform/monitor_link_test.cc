#include "platform/monitor_link.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "test_pty.h"

namespace {

// The names a door's socket takes and what the sysop types for each.
TEST(MonitorSocketNames, EachDoorOfANodeHasANameAndALabel) {
  struct Case {
    MonitorSocketId id;
    const char* name;
    const char* label;
  } cases[] = {{{3, 1}, "node-3.sock", "3"}, {{3, 2}, "node-3-2.sock", "3-2"}, {{12, 32}, "node-12-32.sock", "12-32"}};
  for (const Case& c : cases) {
    EXPECT_EQ(MonitorSocketName(c.id.node, c.id.instance), c.name);
    EXPECT_EQ(MonitorSocketLabel(c.id), c.label);
    EXPECT_EQ(MonitorSocketIdOfName(c.name), c.id);
    EXPECT_EQ(MonitorSocketIdOfLabel(c.label), c.id);
  }
  for (const char* name : {"node-.sock", "node-3-1.sock", "node-3-33.sock", "node-3-.sock", "node-x.sock",
                           "node-3.sock~", "node-123456.sock", ".bind-77-0"})
    EXPECT_FALSE(MonitorSocketIdOfName(name)) << name;
}

// The sysop's monitor dials a socket only: a link of a socket's name is not followed.
TEST(MonitorDial, ALinkOrAFileOfASocketsNameIsNotFollowed) {
  char tmpl[] = "/tmp/monitor_dial_XXXXXX";
  const std::string folder = mkdtemp(tmpl);
  const std::string real = folder + "/node-1.sock", link = folder + "/node-1-2.sock", file = folder + "/node-1-3.sock";
  const int listening = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address;
  ASSERT_TRUE(MonitorSocketAddress(real, address));
  ASSERT_EQ(bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 4), 0);
  ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
  close(open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  struct Case {
    std::string path;
    MonitorDialResult result;
  } cases[] = {{real, MonitorDialResult::Connected},
               {link, MonitorDialResult::NotSocket},
               {file, MonitorDialResult::NotSocket},
               {folder + "/node-9.sock", MonitorDialResult::NoDoor}};
  for (const Case& c : cases) {
    MonitorDialResult result;
    const int fd = MonitorDial(c.path, result);
    EXPECT_EQ(result, c.result) << c.path;
    EXPECT_EQ(fd >= 0, c.result == MonitorDialResult::Connected) << c.path;
    if (fd >= 0) close(fd);
  }
  close(listening);
  for (const std::string& path : {real, link, file}) unlink(path.c_str());
  rmdir(folder.c_str());
}

// After a stop (SIGSTOP, Ctrl-Z) the shell gives the terminal its own modes; on SIGCONT the
// monitor's are set again.
TEST(MonitorTerminal, TheModesKeptAreSetAgainAfterAContinue) {
  std::string slavePath;
  const int master = OpenTestPty(slavePath);
  ASSERT_GE(master, 0);
  const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  MonitorKeepTerminalModes(slave);

  termios cooked = raw;
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &cooked), 0);  // what the shell does while the monitor is stopped
  MonitorWatchContinue();
  EXPECT_FALSE(MonitorTakeContinued());
  raise(SIGCONT);
  EXPECT_TRUE(MonitorTakeContinued());
  EXPECT_FALSE(MonitorTakeContinued());  // once for each continue
  EXPECT_TRUE(MonitorSetKeptTerminalModes());
  termios now{};
  ASSERT_EQ(tcgetattr(slave, &now), 0);
  EXPECT_EQ(now.c_lflag & (ICANON | ECHO | ISIG), 0u);

  signal(SIGCONT, SIG_DFL);
  MonitorKeepTerminalModes(-1);
  EXPECT_FALSE(MonitorSetKeptTerminalModes());
  close(slave);
  close(master);
}

}  // namespace
