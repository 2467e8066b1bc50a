// The console's module: looked for beside the executable, loaded only for a console that is
// drawn, and a door without it goes on with no console and one notice.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "platform/console.h"
#include "test_pty.h"

namespace {

std::vector<std::string> notices;
void NoteNotice(std::string_view text) { notices.emplace_back(text); }

int OpenDescriptors() {
  int count = 0;
  if (DIR* fds = opendir("/proc/self/fd")) {
    while (readdir(fds)) ++count;
    closedir(fds);
  }
  return count;
}

TEST(ConsoleModulePaths, TheInstalledFolderFirstThenTheExecutablesOwn) {
  struct Case {
    std::string executable;
    std::string folder;
  } cases[] = {{"/usr/bin/quotar", "/usr/bin/"}, {"/work/build/quotar", "/work/build/"}, {"quotar", "./"}};
  for (const Case& c : cases) {
    const std::vector<std::string> paths = ConsoleModulePaths(c.executable);
    ASSERT_EQ(paths.size(), 2u) << c.executable;
    // The installed module: lib/doorkit/ relative to the door's bin folder (or a fixed folder).
    EXPECT_TRUE(paths[0].rfind(c.folder, 0) == 0 || paths[0].front() == '/') << paths[0];
    EXPECT_NE(paths[0].find("/doorkit/doorkit-console.so"), std::string::npos) << paths[0];
    EXPECT_EQ(paths[1], c.folder + "doorkit-console.so");
  }
}

TEST(ConsoleModulePaths, AnInstalledKitsFolderComesBetweenTheDoorsInstalledFolderAndItsOwn) {
  // A door built against an installed kit and put anywhere: the kit's own module folder.
  ConsoleAddModuleFolder("/opt/kit/lib/doorkit");
  const std::vector<std::string> paths = ConsoleModulePaths("/srv/bbs/doors/wall");
  ConsoleAddModuleFolder("");
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_NE(paths[0].find("/doorkit/doorkit-console.so"), std::string::npos) << paths[0];
  EXPECT_EQ(paths[1], "/opt/kit/lib/doorkit/doorkit-console.so");
  EXPECT_EQ(paths[2], "/srv/bbs/doors/doorkit-console.so");
  EXPECT_EQ(ConsoleModulePaths("/srv/bbs/doors/wall").size(), 2u);
}

class ConsoleModuleTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    master_ = OpenTestPty(slavePath_);
    ASSERT_GE(master_, 0);
    setenv("DOOR_CONSOLE", slavePath_.c_str(), 1);
    setenv("TERM", "xterm", 1);
    notices.clear();
    ConsoleSetNoticeLog(NoteNotice);
  }
  void TearDown() override {
    ConsoleRestore();
    ConsoleUseModule("");
    ConsoleSetNoticeLog(nullptr);
    setenv("DOOR_CONSOLE", "none", 1);
    close(master_);
    DoorTest::TearDown();
  }
  int master_ = -1;
  std::string slavePath_;
};

TEST_F(ConsoleModuleTest, AConsoleThatIsNotDrawnNeverLooksForTheModule) {
  ConsoleUseModule("/nonexistent/doorkit-console.so");
  setenv("DOOR_CONSOLE", "none", 1);
  ConsoleOpen(false);
  unsetenv("DOOR_CONSOLE");
  ConsoleOpen(true);                       // standard input/output carry the caller
  setenv("DOOR_CONSOLE", "/dev/null", 1);  // no terminal
  ConsoleOpen(false);
  EXPECT_FALSE(ConsoleIsOpen());
  EXPECT_TRUE(notices.empty()) << notices.front();
}

TEST_F(ConsoleModuleTest, WithoutItsModuleTheDoorGoesOnWithNoConsoleAndOneNotice) {
  char library[4096] = "";
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&::getpid), &info), 0);  // a real library, but not the module
  WriteFile("garbage.so", "not a shared object");
  struct Case {
    std::string module;
    std::string why;
  } cases[] = {{"/nonexistent/doorkit-console.so", "not found"},
               {std::string(realpath("garbage.so", library)), "garbage.so"},
               {info.dli_fname, "not this door's console module"}};
  for (const Case& c : cases) {
    notices.clear();
    ConsoleUseModule(c.module);
    const int before = OpenDescriptors();
    for (int open = 0; open < 2; ++open) {  // start-up and the error trap both open it
      ConsoleOpen(false);
      EXPECT_FALSE(ConsoleIsOpen()) << c.module;
    }
    EXPECT_EQ(OpenDescriptors(), before) << "the terminal named by DOOR_CONSOLE is closed again";
    ASSERT_EQ(notices.size(), 1u) << c.module;
    EXPECT_NE(notices[0].find(c.why), std::string::npos) << notices[0];
    EXPECT_EQ(ConsoleInputFd(), -1);
    EXPECT_EQ(ConsoleReadKey(), std::nullopt);
    ConsoleFlush();
    ConsoleSuspend();
    ConsoleResume();
    ConsoleRestore();
  }
  // The module beside the test binary (the build folder) draws as ever.
  ConsoleUseModule("");
  ConsoleOpen(false);
  EXPECT_TRUE(ConsoleIsOpen());
  EXPECT_TRUE(notices.size() == 1u);
}

}  // namespace
