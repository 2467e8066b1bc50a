#include "platform/process.h"

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/failure.h"  // before the fixture: its ExitCodeOf names DoorExit
#include "door_fixture.h"

class ProcessTest : public DoorTest {};

TEST_F(ProcessTest, TheCommandTailIsTheArgumentsJoinedByBlanksWithoutLeadingOnes) {
  struct Case {
    std::vector<std::string> args;
    const char* tail;
  } cases[] = {
      {{}, ""},
      {{"/bbs/QUOTAR.CFG"}, "/bbs/QUOTAR.CFG"},
      {{"door.cfg", "/5"}, "door.cfg /5"},
      {{"", "  local"}, "local"},
      {{"a b", "c"}, "a b c"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> storage = {"quotar"};
    storage.insert(storage.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) argv.push_back(arg.data());
    ProcessSetArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(ProcessCommandTail(), c.tail);
  }
}

TEST_F(ProcessTest, TheDosVersionIsSixTwentyTwoUnlessFaked) {
  int16_t major = 0, minor = 0;
  DosVersion(major, minor);
  EXPECT_EQ(major, 6);
  EXPECT_EQ(minor, 22);
  ProcessFakeDosVersion(0, 5);  // DOS 1 reported its major version as 0
  DosVersion(major, minor);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 5);
}

TEST_F(ProcessTest, WithoutASysopTerminalTheShellCannotStart) {
  ASSERT_EQ(ConsoleInputFd(), -1);
  try {
    ProcessRunShell();
    ADD_FAILURE() << "the shell ran";
  } catch (const DoorFailure& failure) {
    EXPECT_EQ(failure.number, 5);
  }
}
