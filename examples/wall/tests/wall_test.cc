// The wall's file: the last lines read back, the cap, what a hand edit or a caller can put in
// it, and the lock that keeps nodes from losing each other's lines.
#include "wall.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each test in a folder of its own, as the door runs in the board's folder for it.
class WallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/wall_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    before_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    std::filesystem::current_path(before_);
    std::filesystem::remove_all(folder_);
  }
  static WallLine Line(int n) { return {"01-31-1993", "Caller " + std::to_string(n), "line " + std::to_string(n)}; }

  std::filesystem::path folder_, before_;
};

TEST_F(WallTest, ACallerReadsTheLastTenOldestFirstAndTheFileKeepsTheLastHundred) {
  EXPECT_TRUE(ReadWall().empty()) << "no file is an empty wall";
  for (int n = 1; n <= 12; ++n) ASSERT_EQ(AddToWall(Line(n), 0), AddOutcome::Added);
  const std::vector<WallLine> last = LastOf(ReadWall(), kWallShown);
  ASSERT_EQ(last.size(), 10u);
  EXPECT_EQ(last.front(), Line(3));
  EXPECT_EQ(last.back(), Line(12));
  EXPECT_EQ(LastOf({Line(1)}, kWallShown).size(), 1u);
  EXPECT_EQ(Slurp(kWallFile).substr(0, 28), "01-31-1993\tCaller 1\tline 1\r\n");

  for (int n = 13; n <= static_cast<int>(kWallKept) + 5; ++n) ASSERT_EQ(AddToWall(Line(n), 0), AddOutcome::Added);
  const std::vector<WallLine> kept = ReadWall();
  ASSERT_EQ(kept.size(), kWallKept);
  EXPECT_EQ(kept.front(), Line(6));
  EXPECT_EQ(kept.back(), Line(static_cast<int>(kWallKept) + 5));
}

TEST_F(WallTest, WhatACallerOrAHandEditPutsThereCannotMoveAnotherCallersCursorNorSplitALine) {
  struct Case {
    std::string typed, stored;
  } cases[] = {{"  hello  ", "hello"},
               {"\x1b[2J\x1b[1;1Hgone", "[2J [1;1Hgone"},
               {"tab\there", "tab here"},
               {"bell\a\x7f", "bell"},
               {"^caret^ and |bar|", "^caret^ and |bar|"},  // markup stays text: shown literal
               {"\x82t\xe9", "\x82t\xe9"},                  // CP437 letters are letters
               {" \t ", ""}};
  for (const Case& c : cases) EXPECT_EQ(WallText(c.typed), c.stored) << c.typed;

  // A name with a tab in it does not shift the fields of its own line.
  ASSERT_EQ(AddToWall({"01-31-1993", "Tab\tName", "text"}, 0), AddOutcome::Added);
  ASSERT_EQ(ReadWall().size(), 1u);
  EXPECT_EQ(ReadWall()[0].name, "Tab Name");

  // A hand-edited wall: LF ends, a line of two fields, an escape: read what fits, skip the rest.
  std::ofstream(kWallFile, std::ios::binary) << "d1\tAnn\thi\n"
                                             << "broken\tline\r\n"
                                             << "d2\tBob\t\x1b[5mblink\r\n";
  const std::vector<WallLine> wall = ReadWall();
  ASSERT_EQ(wall.size(), 2u);
  EXPECT_EQ(wall[0], (WallLine{"d1", "Ann", "hi"}));
  EXPECT_EQ(wall[1], (WallLine{"d2", "Bob", "[5mblink"}));
}

// Another node inside its add: a process that holds the wall's lock until told to let go.
class OtherNode {
 public:
  OtherNode() {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) ADD_FAILURE() << "pipe";
    child_ = fork();
    if (child_ == 0) {
      close(release_[1]);
      const int fd = open(kWallLockFile, O_RDWR | O_CREAT, 0666);
      struct flock whole {};
      whole.l_type = F_WRLCK;
      whole.l_whence = SEEK_SET;
      if (fd < 0 || fcntl(fd, F_SETLK, &whole) != 0 || write(ready[1], "L", 1) != 1) _exit(1);
      char byte;
      static_cast<void>(read(release_[0], &byte, 1));
      _exit(0);
    }
    close(ready[1]);
    close(release_[0]);
    char byte = 0;
    EXPECT_EQ(read(ready[0], &byte, 1), 1) << "the other node did not take the lock";
    close(ready[0]);
  }
  ~OtherNode() {
    close(release_[1]);
    waitpid(child_, nullptr, 0);
  }
  OtherNode(const OtherNode&) = delete;
  OtherNode& operator=(const OtherNode&) = delete;

 private:
  pid_t child_ = -1;
  int release_[2] = {-1, -1};
};

TEST_F(WallTest, WhileAnotherNodeHoldsTheLockTheWallIsBusyAndUntouched) {
  ASSERT_EQ(AddToWall(Line(1), 0), AddOutcome::Added);
  const std::string before = Slurp(kWallFile);
  {
    const OtherNode other;
    EXPECT_EQ(AddToWall(Line(2), 0), AddOutcome::Busy);
    EXPECT_EQ(Slurp(kWallFile), before);
  }
  EXPECT_EQ(AddToWall(Line(2), 0), AddOutcome::Added);
  EXPECT_EQ(ReadWall().size(), 2u);
}

TEST_F(WallTest, NodesAddingAtOnceLoseNoLineAndLeaveNoTemporary) {
  constexpr int kNodes = 4, kEach = 15;
  pid_t nodes[kNodes];
  for (int node = 0; node < kNodes; ++node) {
    nodes[node] = fork();
    if (nodes[node] == 0) {
      for (int n = 0; n < kEach; ++n)
        if (AddToWall(Line(node * 100 + n)) != AddOutcome::Added) _exit(1);
      _exit(0);
    }
  }
  for (const pid_t node : nodes) {
    int status = 0;
    ASSERT_EQ(waitpid(node, &status, 0), node);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(ReadWall().size(), static_cast<size_t>(kNodes * kEach));
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == kWallFile || name == kWallLockFile) << name;
  }
}

}  // namespace
