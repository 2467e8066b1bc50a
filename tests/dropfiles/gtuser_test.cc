/*
 * Checks how the single line of a GTUSER.BBS file becomes the caller's facts in a session, and how
 * a bad line is refused. Each case writes a small file to disk, runs the reader on it and then
 * looks at the fixture's shared session. Good lines go straight to the reader, while failures go
 * through the family table, which is where the tag comes from. The time left depends on the clock
 * as well as the file, so those tests need a known time of day.
 */
#include "dropfiles/gtuser.h"

#include "line_family_fixture.h"
#include "platform/failure.h"

class GtuserTest : public LineFamilyTest {
 protected:
  // The file is made in lower case and asked for in upper case, so on a case-sensitive file system
  // these reads also need the name found in any case.
  void ReadGtuser(const std::string& bytes, const std::vector<std::string>& configLines = {}) {
    DoorTest::WriteFile("gtuser.bbs", bytes);
    ReadGtuserBbs("GTUSER.BBS", session, configLines);
  }
  // Through the table, as start-up reads it: the failure carries the family's tag.
  DoorFailure FailureOf(const std::string& bytes) {
    try {
      DoorTest::WriteFile("gtuser.bbs", bytes);
      ReadThroughTable(Family::GtuserBbs, "GTUSER.BBS");
    } catch (const DoorFailure& failure) {
      return failure;
    }
    // Reached only when the read succeeded; the empty failure returned lets the caller's own
    // checks still run and report.
    ADD_FAILURE() << "no failure for " << bytes;
    return {};
  }
};

// Called at 12:24, ten minutes before the door started at 12:34.
TEST_F(GtuserTest, ReadsARemoteCaller) {
  ReadGtuser("A JOHN DOE X 2400,9600 ANSI 01-15-93 60 45 12:24\r\n");
  EXPECT_EQ(session.caller.securityLevel, 52);
  EXPECT_EQ(session.caller.userFirstName, "JOHN");
  EXPECT_EQ(session.caller.userLastName, "DOE");
  EXPECT_EQ(session.caller.userName, "JOHN DOE");
  EXPECT_EQ(session.caller.lockedBaudText, "2400");
  EXPECT_EQ(session.caller.baudText, "9600");
  EXPECT_TRUE(session.caller.ansiOn);
  EXPECT_EQ(session.caller.lastCallDate, "01-15-93");
  EXPECT_EQ(session.caller.callStartText, "12:24");
  EXPECT_EQ(session.caller.callStartMinute, 12 * 60 + 24);
  // The smaller of the two minute figures, 45, less the ten minutes already used.
  EXPECT_EQ(session.caller.minutesLeft, 35);
  EXPECT_TRUE(session.sysop.screenOn);
}

TEST_F(GtuserTest, CallBeganBeforeMidnight) {
  // Five past midnight is minute 5 and the call began at minute 1435; 5 - 1435 + 1440 gives ten
  // minutes used. The minute figures are swapped here, yet 45 still counts: 45 - 10 = 35.
  ClockSetFake(ClockTime{1993, 2, 1, 0, 5, 0, 0});
  ReadGtuser("5 JOHN DOE X LOCAL MONO 01-15-93 45 60 23:55");
  EXPECT_EQ(session.caller.minutesLeft, 35);
  EXPECT_EQ(session.caller.securityLevel, 57);
  EXPECT_EQ(session.caller.baudText, "LOCAL");
  EXPECT_FALSE(session.caller.ansiOn);
}

TEST_F(GtuserTest, SecurityLevelFromTheFirstCharacter) {
  struct Case {
    const char* word;
    int level;
  } cases[] = {{"A", 52}, {"Z", 27}, {"a", 26}, {"z", 1}, {"0", 62}, {"9", 53}, {"5x", 57}, {"#", 63}, {"\x82", 63}};
  for (const Case& c : cases) {
    // Without a fresh session, a value left by the case before could pass for this one's.
    session = Session{};
    ReadGtuser(std::string(c.word) + " JOHN DOE X 2400 ANSI 01-15-93 60 45 12:24");
    EXPECT_EQ(session.caller.securityLevel, c.level) << c.word;
  }
}

TEST_F(GtuserTest, NameAndSpeedWords) {
  // A lone ";" stands for a last name of one blank, hence two blanks after JOHN. A comma splits
  // the speed word into locked speed and caller's speed; without one the whole word is the
  // caller's speed and the locked speed stays empty.
  struct Case {
    const char* last;
    const char* speed;
    const char* userName;
    const char* locked;
    const char* baud;
  } cases[] = {
      {";", "2400", "JOHN  ", "", "2400"},
      {"DOE", "38400,LOCAL", "JOHN DOE", "38400", "LOCAL"},
      {"DOE", ",", "JOHN DOE", "", ""},
      {"DOE", "LOCAL", "JOHN DOE", "", "LOCAL"},
  };
  for (const Case& c : cases) {
    session = Session{};
    ReadGtuser(std::string("A JOHN ") + c.last + " X " + c.speed + " ANSI 01-15-93 60 45 12:24");
    EXPECT_EQ(session.caller.userName, c.userName) << c.last;
    EXPECT_EQ(session.caller.lockedBaudText, c.locked) << c.speed;
    EXPECT_EQ(session.caller.baudText, c.baud) << c.speed;
  }
}

// A line that lacks the spaces of its layout, or no line at all, ends in the error trap under
// the family's tag.
TEST_F(GtuserTest, MalformedFilesFail) {
  struct Case {
    const char* bytes;
    DoorError error;
  } cases[] = {
      {"", DoorError::InputPastEnd},
      {"\x1a", DoorError::InputPastEnd},
      {"\r\n", DoorError::IllegalFunctionCall},
      {"A JOHN DOE", DoorError::IllegalFunctionCall},
      {"A JOHN DOE X 2400 ANSI 01-15-93 60 12:24", DoorError::IllegalFunctionCall},  // eight spaces
      {"1 2 3 4 5 6  8 9 10:00", DoorError::IllegalFunctionCall},                    // nine, but the seventh is skipped
      {"         ", DoorError::IllegalFunctionCall},
  };
  for (const Case& c : cases) {
    session = Session{};
    DoorFailure failure = FailureOf(c.bytes);
    EXPECT_EQ(failure.error, c.error) << c.bytes;
    EXPECT_EQ(failure.tag, 45) << c.bytes;
    // The upper-case name is the path as asked for, not the lower-case one on disk.
    EXPECT_NE(failure.detail.find("GTUSER.BBS"), std::string::npos) << failure.detail;
  }
}

// The file has no port or node: configuration lines 5 and 6 give them, at least 1, and they are
// taken before the file is looked for (a missing file still leaves them set).
TEST_F(GtuserTest, PortAndNodeComeFromTheConfiguration) {
  // The text is kept as configured even where the number is raised to 1, so "0" stays "0" beside
  // port 1.
  struct Case {
    std::vector<std::string> config;
    const char* portText;
    int16_t port, node;
  } cases[] = {
      {{"GTUSER.BBS", "BBS", "A", "B", "2", "7"}, "2", 2, 7},
      {{"GTUSER.BBS", "BBS", "A", "B", "0", "-3"}, "0", 1, 1},
      {{"GTUSER.BBS", "BBS", "A", "B", " 3"}, " 3", 3, 1},
      {{"GTUSER.BBS", "BBS", "A", "B"}, "", 1, 1},
  };
  for (const Case& c : cases) {
    session = Session{};
    ReadGtuser("A JOHN DOE X 2400 ANSI 01-15-93 60 45 12:24", c.config);
    EXPECT_EQ(session.caller.comPortText, c.portText);
    EXPECT_EQ(session.caller.comPort, c.port) << c.portText;
    EXPECT_EQ(session.caller.nodeNumber, c.node) << c.portText;
  }
  // The last case left port and node at 1, so 2 and 7 can only come from the call that throws.
  session = Session{};
  EXPECT_THROW(ReadThroughTable(Family::GtuserBbs, "MISSING.BBS", {cases[0].config}), DropFailure);
  EXPECT_EQ(session.caller.comPort, 2);
  EXPECT_EQ(session.caller.nodeNumber, 7);
}
