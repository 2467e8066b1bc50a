#include "dropfiles/userinfo.h"

#include <vector>

#include "dropfiles/door_sys.h"
#include "line_family_fixture.h"
#include "platform/files.h"

class UserinfoTest : public LineFamilyTest {
 protected:
  static std::vector<std::string> Userinfo() {
    return {"",       "JOHN Q DOE", "19200", "", "Y", "Y", " 14:05:33 ", "", " 42", "", "", "", "",
            "",       "",           "JQD",   "", "", "", "01-20-93"};
  }
  static std::string Joined(const std::vector<std::string>& lines, const char* end = "\r\n") {
    std::string bytes;
    for (size_t n = 1; n < lines.size(); ++n) bytes += lines[n] + end;
    return bytes;
  }
};

// Only the lines of its table replace what the DOOR.SYS gave.
TEST_F(UserinfoTest, ReplacesItsFieldsOnly) {
  WriteFile("userinfo.dat", Joined(Userinfo(), "\n"));
  session.dropFilePath = "USERINFO.DAT";
  session.userName = "OLD NAME";
  session.securityLevel = 30;
  session.comPort = 2;
  session.errorCorrecting = 0;
  ReadUserinfoDat();

  EXPECT_EQ(session.dropFileKind, kKindUserinfoDat);
  EXPECT_EQ(session.userName, "JOHN Q DOE");
  EXPECT_EQ(session.baudText, "19200");
  EXPECT_EQ(session.ansiSupportedText, "Y");
  EXPECT_EQ(session.errorCorrecting, 1);
  EXPECT_EQ(session.callStartText, "14:05");
  EXPECT_EQ(session.callStartMinute, 14 * 60 + 5);
  EXPECT_EQ(session.minutesLeft, 42);
  EXPECT_EQ(session.userAlias, "JQD");
  EXPECT_EQ(session.lastNewFilesDate, "01-20-93");
  EXPECT_EQ(session.securityLevel, 30);
  EXPECT_EQ(session.comPort, 2);
}

TEST_F(UserinfoTest, ErrorCorrectingIsAnExactY) {
  for (const char* flag : {"y", "N", "", "YES"}) {
    std::vector<std::string> lines = Userinfo();
    lines[5] = flag;
    WriteFile("USERINFO.DAT", Joined(lines));
    session = DoorSession{};
    session.errorCorrecting = 1;
    session.dropFilePath = "USERINFO.DAT";
    ReadUserinfoDat();
    EXPECT_EQ(session.errorCorrecting, 0) << flag;
  }
}

// The start-up and shutdown sequence of this family: the DOOR.SYS beside it is read first and
// is what goes back, carrying the USERINFO.DAT values.
TEST_F(UserinfoTest, TheDoorSysBesideItCarriesItsValuesBack) {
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
  const std::string doorSys = path.substr(0, path.size() - 12) + "DOOR.SYS";
  session.dropFilePath = doorSys;
  ReadDoorSys();
  session.dropFilePath = path;
  ReadUserinfoDat();
  AfterStartUp();
  EXPECT_EQ(session.dropFileKind, kKindUserinfoDat);

  session.timeRemaining = 40;
  session.dropFilePath = doorSys;
  WriteDoorSys();
  session.dropFilePath = path;

  std::vector<std::string> written = SplitTextLines(ReadFile("node1/door.sys"));
  ASSERT_EQ(written.size(), 52u);
  EXPECT_EQ(written[10 - 1], "JOHN Q DOE");
  EXPECT_EQ(written[19 - 1], "40");
  EXPECT_EQ(written[36 - 1], "JQD");
  EXPECT_EQ(written[38 - 1], "Y");
  EXPECT_EQ(written[39 - 1], "Y");
  EXPECT_EQ(written[43 - 1], "01-20-93");
  EXPECT_EQ(written[44 - 1], "14:05");
  EXPECT_EQ(ReadFile("node1/userinfo.dat"), Joined(Userinfo(), "\n"));  // not rewritten
}
