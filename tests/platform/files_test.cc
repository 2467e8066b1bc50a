#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "door_fixture.h"
#include "platform/failure.h"

namespace {

using FilesTest = DoorTest;
namespace fs = std::filesystem;

int16_t FailureOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const DoorFailure& failure) {
    return failure.number;
  }
  return 0;
}

mode_t ModeOf(const std::string& path) {
  struct stat st{};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

int EntriesIn(const std::string& dir) {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++count;
  return count;
}

TEST_F(FilesTest, ResolveMatchesEachComponentWithoutCase) {
  fs::create_directories("Node1/Work");
  WriteFile("Node1/DOOR.sys", "x");
  WriteFile("Node1/Work/Exact.txt", "x");
  WriteFile("Node1/Work/EXACT.TXT", "x");
  struct Case {
    std::string path, expected;
  };
  const Case cases[] = {
      {"NODE1/DOOR.SYS", "Node1/DOOR.sys"},
      {"node1/door.sys", "Node1/DOOR.sys"},
      {"./NODE1//DOOR.SYS", "./Node1//DOOR.sys"},
      {dir_ + "/NODE1/DOOR.SYS", dir_ + "/Node1/DOOR.sys"},
      {"NODE1/WORK/EXACT.TXT", "Node1/Work/EXACT.TXT"},  // an exact match wins
      {"NODE1/WORK/exact.txt", "Node1/Work/EXACT.TXT"},  // else the first in byte order
      {"NODE1/MISSING/DOOR.SYS", "Node1/MISSING/DOOR.SYS"},  // a missing tail stays as given
      {"NODE1/DOOR.SYS/X", "Node1/DOOR.sys/X"},
  };
  for (const Case& c : cases) EXPECT_EQ(FileResolve(c.path), c.expected) << c.path;
  EXPECT_TRUE(FileExists("NODE1/DOOR.SYS"));
  EXPECT_FALSE(FileExists("NODE1"));  // a folder is not a file
  EXPECT_FALSE(FileExists("NODE1/CHAIN.TXT"));
}

TEST_F(FilesTest, LinesEndAtAnyLineEndAndAtCtrlZ) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nb\rc\nd", {"a", "b", "c", "d"}},
      {"a\r\n", {"a"}},
      {"a\n\r\nb\r\r", {"a", "", "b", ""}},
      {"one\r\ntwo\x1a" "three\r\n", {"one", "two"}},
      {"\x1a\r\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTextLines(c.bytes), c.lines) << c.bytes;
  EXPECT_EQ(SplitTextLines("a\r\nb\r\nc\r\n", 2), (std::vector<std::string>{"a", "b"}));

  WriteFile("drop.txt", "First\nSecond\r\nThird");
  EXPECT_EQ(FileReadLines("DROP.TXT"), (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_EQ(FileReadBytes("Drop.Txt"), "First\nSecond\r\nThird");
}

TEST_F(FilesTest, ReadFailuresCarryTheirNumbers) {
  WriteFile("plain", "x");
  fs::create_directory("folder");
  EXPECT_EQ(FailureOf([] { FileReadLines("MISSING.DAT"); }), kErrFileNotFound);
  EXPECT_EQ(FailureOf([] { FileReadLines("plain/inside"); }), kErrPathNotFound);
  EXPECT_EQ(FailureOf([] { FileReadBytes("folder"); }), kErrPathFileAccess);
}

TEST_F(FilesTest, RewriteKeepsNameAndPermissions) {
  WriteFile("Quotar.Dat", "old\r\n");
  chmod("Quotar.Dat", 0640);
  FileWriteWhole("QUOTAR.DAT", "new\r\n");
  EXPECT_EQ(ReadFile("Quotar.Dat"), "new\r\n");
  EXPECT_EQ(ModeOf("Quotar.Dat"), 0640u);
  EXPECT_EQ(EntriesIn("."), 1);  // no temporary left, no second spelling

  const mode_t mask = umask(022);
  FileWriteWhole("fresh.txt", "x");
  umask(mask);
  EXPECT_EQ(ModeOf("fresh.txt"), 0644u);

  // A link the sysop made stays a link; the file it points at gets the bytes.
  WriteFile("target.sys", "old");
  fs::create_symlink("target.sys", "link.sys");
  FileWriteWhole("LINK.SYS", "via link");
  EXPECT_TRUE(fs::is_symlink("link.sys"));
  EXPECT_EQ(ReadFile("target.sys"), "via link");
}

TEST_F(FilesTest, FailedRewriteLeavesTheOldFile) {
  WriteFile("ledger.dat", "old\r\n");
  FileFakeWriteFailure(ENOSPC);
  EXPECT_EQ(FailureOf([] { FileWriteWhole("ledger.dat", "new\r\n"); }), kErrDiskFull);
  EXPECT_EQ(ReadFile("ledger.dat"), "old\r\n");
  EXPECT_EQ(EntriesIn("."), 1);

  EXPECT_EQ(FailureOf([] { FileWriteWhole("ledger.dat/x", "new"); }), kErrPathNotFound);
  EXPECT_EQ(FailureOf([] { FileWriteWhole("nowhere/x", "new"); }), kErrFileNotFound);

  if (geteuid() != 0) {  // root writes into a read-only folder anyway
    fs::create_directory("locked");
    WriteFile("locked/file", "old");
    chmod("locked", 0555);
    EXPECT_EQ(FailureOf([] { FileWriteWhole("locked/file", "new"); }), kErrPermissionDenied);
    chmod("locked", 0755);
    EXPECT_EQ(ReadFile("locked/file"), "old");
  }
}

TEST_F(FilesTest, AppendCreatesThenAdds) {
  FileAppend("LINTEL.ERR", "one\r\n");
  FileAppend("lintel.err", "two\r\n");
  EXPECT_EQ(ReadFile("LINTEL.ERR"), "one\r\ntwo\r\n");
  FileFakeWriteFailure(ENOSPC);
  EXPECT_EQ(FailureOf([] { FileAppend("LINTEL.ERR", "three\r\n"); }), kErrDiskFull);
  EXPECT_EQ(FailureOf([] { FileAppend("LINTEL.ERR/x", "x"); }), kErrPathNotFound);
}

// Whether another process could take the write lock on path right now.
bool OtherProcessCanLock(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    struct flock whole{};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &whole) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(FilesTest, LockExcludesOtherProcessesUntilReleased) {
  {
    FileLock lock("quotar.lck");
    EXPECT_TRUE(fs::exists("quotar.lck"));
    EXPECT_FALSE(OtherProcessCanLock("quotar.lck"));
  }
  EXPECT_TRUE(OtherProcessCanLock("quotar.lck"));
  EXPECT_EQ(FailureOf([] { FileLock lock("plain.lck/x"); }), kErrFileNotFound);
}

}  // namespace
