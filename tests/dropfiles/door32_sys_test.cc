#include "dropfiles/door32_sys.h"

#include <filesystem>

#include "dropfiles/families.h"
#include "line_family_fixture.h"
#include "tests/board_files.h"

namespace {

class Door32SysTest : public LineFamilyTest {
 protected:
  void ReadDoor32(const std::string& name, const std::string& bytes) {
    DoorTest::WriteFile(name, bytes);
    carried = std::get<Door32Carried>(ReadFamily(FamilyEntryOf(Family::Door32Sys), "DOOR32.SYS", session));
  }
  Door32Carried carried;
};

// A caller on standard input/output as one Linux board writes it (CR LF, handle -1, minutes held
// so that minutes times 60 fits 16 bits); the name the ledger keys on is the real name.
TEST_F(Door32SysTest, ReadsACallerAsABoardWritesIt) {
  ReadDoor32("DOOR32.SYS",
             Crlf({"2", "-1", "115200", "Castle BBS 0.0.9", "2", "Alice Caller", "alice", "30", "546", "1", "3"}));
  EXPECT_EQ(carried.commType, 2);
  EXPECT_EQ(carried.handle, -1);
  const CallerFacts& caller = session.caller;
  EXPECT_EQ(caller.baudText, "115200");
  EXPECT_EQ(caller.lockedBaudText, "115200");
  EXPECT_EQ(caller.dropBbsName, "Castle BBS 0.0.9");
  EXPECT_EQ(caller.userRecordNumber, 2);
  EXPECT_EQ(caller.userName, "Alice Caller");
  EXPECT_EQ(caller.userAlias, "alice");
  EXPECT_EQ(caller.securityLevel, 30);
  EXPECT_EQ(caller.minutesLeft, 546);
  EXPECT_TRUE(caller.ansiOn);
  EXPECT_EQ(caller.nodeNumber, 3);
  EXPECT_EQ(caller.comPort, 1);
  EXPECT_FALSE(caller.localMode);
  EXPECT_TRUE(session.sysop.screenOn);
  EXPECT_EQ(caller.timesOn, 1);
  EXPECT_EQ(caller.callStartText, "12:34");
  EXPECT_EQ(caller.callStartMinute, 12 * 60 + 34);
}

// As boards on Linux write it: LF alone, a lower-case name, blanks around numbers, lines past the
// eleventh, comm type 0; and short files, whose missing lines are empty.
TEST_F(Door32SysTest, FilesAsBoardsWriteThem) {
  struct Case {
    const char* what;
    std::string bytes;
    int16_t commType;
    int32_t handle;
    const char* userName;
    bool ansiOn;
    int16_t node;
    bool local;
  } cases[] = {
      {"LF, extra lines", Lf({"2", "7", "38400", "BBS", "5", "Bob Jones", "bob", "20", "60", "0", "2", "extra", "x"}),
       2, 7, "Bob Jones", false, 2, false},
      {"blanks", Lf({" 1 ", " 5", "0", "BBS", "5", "  Bob Jones ", "bob", "20", "60", " 4", "0"}), 1, 5, "Bob Jones",
       true, 1, false},
      // Comm type 0 is no local session: the caller on standard input/output (Synchronet, WWIV).
      {"comm type 0", Crlf({"0", "0", "0", "BBS", "1", "Sam Sysop", "sam", "255", "999", "1", "1"}), 0, 0, "Sam Sysop",
       true, 1, false},
      {"Synchronet's, stdio", std::string(kSynchronetStdioDoor32Sys), 0, -1, "Jane Q Tester", true, 1, false},
      {"WWIV's", std::string(kWwivDoor32Sys), 0, 4, "Jane Sysop", true, 1, false},
      {"two lines", Lf({"2", "9"}), 2, 9, "", false, 1, false},
      {"no handle line", "2", 2, -1, "", false, 1, false},
      {"empty", "", 0, -1, "", false, 1, false},
      {"no final line end", "2\r\n-1\r\n38400\r\nBBS\r\n1\r\nAnn Other\r\nann\r\n10\r\n30\r\n2\r\n5", 2, -1,
       "Ann Other", true, 5, false},
  };
  for (const Case& c : cases) {
    session = Session{};
    std::filesystem::remove("door32.sys");
    ReadDoor32("door32.sys", c.bytes);
    EXPECT_EQ(carried.commType, c.commType) << c.what;
    EXPECT_EQ(carried.handle, c.handle) << c.what;
    EXPECT_EQ(session.caller.userName, c.userName) << c.what;
    EXPECT_EQ(session.caller.ansiOn, c.ansiOn) << c.what;
    EXPECT_EQ(session.caller.nodeNumber, c.node) << c.what;
    EXPECT_EQ(session.caller.baudText == "LOCAL", c.local) << c.what;
    EXPECT_EQ(session.caller.comPort, c.local ? 0 : 1) << c.what;
  }
}

// Read only: the board reads nothing back, so nothing is written, and the file stays as it was.
TEST_F(Door32SysTest, NothingIsWrittenBack) {
  const std::string bytes = Lf({"2", "-1", "38400", "BBS", "5", "Bob Jones", "bob", "20", "60", "1", "2"});
  ReadDoor32("door32.sys", bytes);
  session.time.timeRemaining = 5;
  WriteFamily(FamilyEntryOf(Family::Door32Sys), "DOOR32.SYS", session, Carried{carried});
  EXPECT_EQ(ReadFile("door32.sys"), bytes);
  EXPECT_FALSE(std::filesystem::exists("DOOR32.SYS"));
}

TEST_F(Door32SysTest, AMissingFileIsToldWithTheFamilysTag) {
  try {
    ReadFamily(FamilyEntryOf(Family::Door32Sys), "DOOR32.SYS", session);
    ADD_FAILURE() << "read a missing file";
  } catch (const DropFailure& missing) {
    EXPECT_EQ(missing.end, DropEnd::Missing);
    EXPECT_EQ(missing.tag, 32);
  }
  EXPECT_FALSE(std::filesystem::exists("DOOR32.SYS"));
}

}  // namespace
