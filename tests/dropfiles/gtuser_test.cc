#include "dropfiles/gtuser.h"

#include "line_family_fixture.h"
#include "platform/failure.h"

class GtuserTest : public LineFamilyTest {
 protected:
  static void ReadGtuser(const std::string& bytes) {
    DoorTest::WriteFile("gtuser.bbs", bytes);
    session.dropFilePath = "GTUSER.BBS";
    ReadGtuserBbs();
  }
  static DoorFailure FailureOf(const std::string& bytes) {
    try {
      ReadGtuser(bytes);
    } catch (const DoorFailure& failure) {
      return failure;
    }
    ADD_FAILURE() << "no failure for " << bytes;
    return {};
  }
};

// Called at 12:24, ten minutes before the door started at 12:34.
TEST_F(GtuserTest, ReadsARemoteCaller) {
  ReadGtuser("A JOHN DOE X 2400,9600 ANSI 01-15-93 60 45 12:24\r\n");
  EXPECT_EQ(session.dropFileKind, kKindGtuserBbs);
  EXPECT_EQ(session.securityLevel, 52);
  EXPECT_EQ(session.userFirstName, "JOHN");
  EXPECT_EQ(session.userLastName, "DOE");
  EXPECT_EQ(session.userName, "JOHN DOE");
  EXPECT_EQ(session.lockedBaudText, "2400");
  EXPECT_EQ(session.baudText, "9600");
  EXPECT_EQ(session.ansiOn, -1);
  EXPECT_EQ(session.lastCallDate, "01-15-93");
  EXPECT_EQ(session.callStartText, "12:24");
  EXPECT_EQ(session.callStartMinute, 12 * 60 + 24);
  EXPECT_EQ(session.minutesLeft, 35);
  EXPECT_EQ(session.screenOn, -1);
}

TEST_F(GtuserTest, CallBeganBeforeMidnight) {
  ClockSetFake(ClockTime{1993, 2, 1, 0, 5, 0, 0});
  ReadGtuser("5 JOHN DOE X LOCAL MONO 01-15-93 45 60 23:55");
  EXPECT_EQ(session.minutesLeft, 35);
  EXPECT_EQ(session.securityLevel, 57);
  EXPECT_EQ(session.baudText, "LOCAL");
  EXPECT_EQ(session.ansiOn, 0);
}

TEST_F(GtuserTest, SecurityLevelFromTheFirstCharacter) {
  struct Case {
    const char* word;
    int level;
  } cases[] = {{"A", 52}, {"Z", 27}, {"a", 26}, {"z", 1}, {"0", 62}, {"9", 53}, {"5x", 57}, {"#", 63}, {"\x82", 63}};
  for (const Case& c : cases) {
    session = DoorSession{};
    ReadGtuser(std::string(c.word) + " JOHN DOE X 2400 ANSI 01-15-93 60 45 12:24");
    EXPECT_EQ(session.securityLevel, c.level) << c.word;
  }
}

TEST_F(GtuserTest, NameAndSpeedWords) {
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
    session = DoorSession{};
    ReadGtuser(std::string("A JOHN ") + c.last + " X " + c.speed + " ANSI 01-15-93 60 45 12:24");
    EXPECT_EQ(session.userName, c.userName) << c.last;
    EXPECT_EQ(session.lockedBaudText, c.locked) << c.speed;
    EXPECT_EQ(session.baudText, c.baud) << c.speed;
  }
}

// A line that lacks the spaces of its layout, or no line at all, ends in the error trap under
// the family's tag.
TEST_F(GtuserTest, MalformedFilesFail) {
  struct Case {
    const char* bytes;
    int number;
  } cases[] = {
      {"", kErrInputPastEnd},
      {"\x1a", kErrInputPastEnd},
      {"\r\n", 5},
      {"A JOHN DOE", 5},
      {"A JOHN DOE X 2400 ANSI 01-15-93 60 12:24", 5},  // eight spaces
      {"1 2 3 4 5 6  8 9 10:00", 5},                    // nine, but the seventh is skipped
      {"         ", 5},
  };
  for (const Case& c : cases) {
    session = DoorSession{};
    DoorFailure failure = FailureOf(c.bytes);
    EXPECT_EQ(failure.number, c.number) << c.bytes;
    EXPECT_EQ(failure.tag, 45) << c.bytes;
    EXPECT_NE(failure.detail.find("GTUSER.BBS"), std::string::npos) << failure.detail;
  }
}
