/*
 * Checks the reading of a USERINFO.DAT caller, whose lines are laid over what the DOOR.SYS in the
 * same folder gave. The tests write both files into the test folder, read them into the fixture's
 * session and compare the fields, with values chosen to differ between the two files so that the
 * source of a field shows. The last test goes the whole way through the family table and back to
 * disk, where DOOR.SYS is rewritten and USERINFO.DAT stays as it was.
 */
#include "dropfiles/userinfo.h"

#include <filesystem>
#include <vector>

#include "dropfiles/door_sys.h"
#include "line_family_fixture.h"
#include "platform/files.h"

class UserinfoTest : public LineFamilyTest {
 protected:
  static std::vector<std::string> Userinfo() {
    return {"", "JOHN Q DOE", "19200", "", "Y", "Y",   " 14:05:33 ", "", " 42", "",
            "", "",           "",      "", "",  "JQD", "",           "", "",    "01-20-93"};
  }
  // Starts at entry 1 to skip the filler and ends the last line too. This overload would hide the
  // base class's Joined, which takes a first and last line, hence the using-declaration below.
  static std::string Joined(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string bytes;
    for (size_t n = 1; n < lines.size(); ++n) bytes += lines[n] + end;
    return bytes;
  }
  using LineFamilyTest::Joined;
};

// Only the lines of its table replace what the DOOR.SYS beside it gave.
TEST_F(UserinfoTest, ReplacesItsFieldsOnly) {
  std::vector<std::string> door = DoorSysLines();
  door[1] = "COM2:";
  door[10] = "OLD NAME";
  door[15] = "30";
  door[38] = "N";
  WriteFile("door.sys", Joined(door, 1, 52, "\r\n"));
  WriteFile("userinfo.dat", Joined(Userinfo(), "\n"));
  ReadUserinfoDat("USERINFO.DAT", session);

  EXPECT_EQ(session.caller.userName, "JOHN Q DOE");
  EXPECT_EQ(session.caller.baudText, "19200");
  EXPECT_EQ(session.caller.ansiSupportedText, "Y");
  EXPECT_TRUE(session.caller.errorCorrecting);
  // The blanks and the seconds of " 14:05:33 " are dropped, and the minute of the day is 845.
  EXPECT_EQ(session.caller.callStartText, "14:05");
  EXPECT_EQ(session.caller.callStartMinute, 14 * 60 + 5);
  EXPECT_EQ(session.caller.minutesLeft, 42);
  EXPECT_EQ(session.caller.userAlias, "JQD");
  EXPECT_EQ(session.caller.lastNewFilesDate, "01-20-93");
  EXPECT_EQ(session.caller.securityLevel, 30);
  EXPECT_EQ(session.caller.comPort, 2);
}

TEST_F(UserinfoTest, ErrorCorrectingIsAnExactY) {
  WriteFile("DOOR.SYS", Joined(DoorSysLines(), 1, 52, "\r\n"));  // line 38 "Y"
  // DOOR.SYS says "Y", so false proves that the USERINFO.DAT line overrides it even when blank;
  // lower case and longer words don't count as "Y".
  for (const char* flag : {"y", "N", "", "YES"}) {
    std::vector<std::string> lines = Userinfo();
    lines[5] = flag;
    WriteFile("USERINFO.DAT", Joined(lines));
    session = Session{};
    ReadUserinfoDat("USERINFO.DAT", session);
    EXPECT_FALSE(session.caller.errorCorrecting) << flag;
  }
}

// The DOOR.SYS of this family is the one in the same folder, whatever the USERINFO.DAT's name
// holds before "USERINFO.DAT".
TEST_F(UserinfoTest, TheDoorSysIsTheOneInTheSameFolder) {
  struct Case {
    const char* userinfo;
    const char* doorSys;
  } cases[] = {
      {"USERINFO.DAT", "DOOR.SYS"},
      {"NODE1/USERINFO.DAT", "NODE1/DOOR.SYS"},
      {"/BBS/NODE2/XUSERINFO.DAT", "/BBS/NODE2/DOOR.SYS"},
  };
  for (const Case& c : cases) EXPECT_EQ(DoorSysBesideUserinfo(c.userinfo), c.doorSys) << c.userinfo;
}

// Each file of the pair is missing in turn: the failure carries the tag of the file missing.
TEST_F(UserinfoTest, MissingFilesCarryTheirOwnTags) {
  struct Case {
    bool doorSys, userinfo;
    int16_t tag;
  } cases[] = {{false, true, 30}, {true, false, 75}};
  for (const Case& c : cases) {
    // Clears what the previous pass wrote; removing an absent file is no error.
    std::filesystem::remove("door.sys");
    std::filesystem::remove("userinfo.dat");
    if (c.doorSys) WriteFile("door.sys", Joined(DoorSysLines(), 1, 52, "\r\n"));
    if (c.userinfo) WriteFile("userinfo.dat", Joined(Userinfo()));
    // Stays 0 if nothing is thrown, which matches neither case and fails the check below.
    int16_t tag = 0;
    try {
      ReadThroughTable(Family::UserinfoDat, "USERINFO.DAT");
    } catch (const DropFailure& missing) {
      EXPECT_EQ(missing.end, DropEnd::Missing);
      tag = missing.tag;
    }
    EXPECT_EQ(tag, c.tag);
  }
}

// The start-up and shutdown sequence of this family, through the family table: the DOOR.SYS
// beside it is read first and is what goes back, carrying the USERINFO.DAT values.
TEST_F(UserinfoTest, TheDoorSysBesideItCarriesItsValuesBack) {
  // Entry 0 is again the filler, leaving the 52 lines expected back.
  std::vector<std::string> door(53);
  door[1] = "COM1:";
  door[2] = "38400";
  door[3] = "8";
  door[4] = "1";
  door[5] = "38400";
  for (int n : {6, 7, 8, 9}) door[n] = "Y";
  door[10] = "DOOR SYS NAME";
  door[19] = "10";
  for (int n = 33; n <= 37; ++n) door[n] = "X";
  door[38] = "N";
  door[39] = "N";
  door[43] = "01-01-93";
  door[44] = "09:00";
  std::filesystem::create_directories("node1");
  WriteFile("node1/door.sys", Joined(door, "\n"));
  WriteFile("node1/userinfo.dat", Joined(Userinfo(), "\n"));

  const std::string path = "NODE1/USERINFO.DAT";
  const FamilyEntry* entry = FamilyForPath(path);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->family, Family::UserinfoDat);
  Carried carried = ReadFamily(*entry, path, session);
  AfterStartUp();

  session.time.timeRemaining = 40;
  WriteFamily(*entry, path, session, carried);

  std::vector<std::string> written = SplitTextLines(ReadFile("node1/door.sys"));
  ASSERT_EQ(written.size(), 52u);
  // The split lines count from 0, hence the line number less 1.
  EXPECT_EQ(written[10 - 1], "JOHN Q DOE");
  EXPECT_EQ(written[19 - 1], "40");
  EXPECT_EQ(written[36 - 1], "JQD");
  EXPECT_EQ(written[38 - 1], "Y");
  EXPECT_EQ(written[39 - 1], "Y");
  EXPECT_EQ(written[43 - 1], "01-20-93");
  EXPECT_EQ(written[44 - 1], "14:05");
  EXPECT_EQ(ReadFile("node1/userinfo.dat"), Joined(Userinfo(), "\n"));  // not rewritten
}
