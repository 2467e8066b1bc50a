/*
 * Checks the reader for drop files whose layout is described in a small text file that pairs line
 * numbers with facts. The tests of the reader write desc.fmt and INFO.BBS, run Read, and then look
 * at the shared session, at the Carried value returned or at the text of the DropFailure thrown.
 * Those that go through several cases start each from a new Session, so that facts from one case
 * can't satisfy the next. The last test covers only the choice of family and reads no drop file.
 */
#include "dropfiles/described.h"

#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

#include "dropfiles/families.h"
#include "line_family_fixture.h"

namespace {

class DescribedTest : public LineFamilyTest {
 protected:
  void SetUp() override {
    LineFamilyTest::SetUp();
    // The environment belongs to the whole process: a setting left in the shell that runs the
    // tests, or by an earlier test, would choose the family here too. TearDown clears it again for
    // the tests that follow.
    unsetenv(kDropFormatSetting);
  }
  void TearDown() override {
    unsetenv(kDropFormatSetting);
    LineFamilyTest::TearDown();
  }
  // The node's configuration naming the description, as start-up hands it to the reader.
  static ReadContext Naming(const std::string& description) {
    // The setting has to be the fifth line or later, since the first four are the path, the board
    // and the sysop's two names. The blank in front and the lower case are deliberate, so each
    // read also checks that both are accepted.
    return ReadContext{{"INFO.BBS", "Test BBS", "Sam", "Sysop", " door_dropfile_format = " + description}};
  }
  // Both files must be written before this call; the result holds a Door32Carried only when the
  // caller comes with a handle to use.
  Carried Read() { return ReadThroughTable(Family::Described, "INFO.BBS", Naming("desc.fmt")); }
  // The message the reader threw; "" when it read the file.
  std::string UnfitMessage() {
    // Only a DropFailure is caught, so another kind of exception fails the test instead of passing
    // for a message. A file read without complaint gives "", which matches none of the expected
    // texts.
    try {
      session = Session{};
      Read();
    } catch (const DropFailure& unfit) {
      EXPECT_EQ(unfit.end, DropEnd::Unfit);
      EXPECT_EQ(unfit.error, DoorError::MalformedFile);
      return unfit.detail;
    }
    return "";
  }
};

const char kDescription[] =
    "# INFO.BBS of the Castle board\n"
    "1 comport\n"
    "2 speed     # the connect speed\n"
    "\n"
    "4 name\n"
    "  7\tminutes\n"
    "9 ANSI\n"
    "10 node\n";

TEST_F(DescribedTest, AFileThatFitsIsReadAsDescribed) {
  WriteFile("desc.fmt", kDescription);
  // Undescribed lines may hold anything or be empty, and the eleventh is ignored. Of the speed
  // line only the leading number is kept: "38400 BAUD,N,8,1" gives "38400".
  WriteFile("INFO.BBS", Lf({"COM2:", "38400 BAUD,N,8,1", "x", " Alice Caller ", "", "", "45", "", "GR", "3", "more"}));
  const Carried carried = Read();
  EXPECT_TRUE(std::holds_alternative<std::monostate>(carried));
  const CallerFacts& caller = session.caller;
  EXPECT_EQ(caller.userName, "Alice Caller");
  EXPECT_EQ(caller.minutesLeft, 45);
  EXPECT_EQ(caller.comPort, 2);
  EXPECT_EQ(caller.baudText, "38400");
  EXPECT_TRUE(caller.ansiOn);
  EXPECT_EQ(caller.nodeNumber, 3);
  EXPECT_FALSE(caller.localMode);
  EXPECT_TRUE(session.sysop.screenOn);
  // No fact in a description supplies the number of calls or the start of this one, so these are
  // the values assumed: one call, begun at the current time.
  EXPECT_EQ(caller.timesOn, 1);
  EXPECT_EQ(caller.callStartText, "12:34");
}

// The spellings boards use, and what is assumed for the facts a description leaves out.
TEST_F(DescribedTest, TheSpellingsOfEachFactAndTheDefaults) {
  struct Case {
    const char* what;
    const char* description;
    std::vector<std::string> lines;
    // Without a comport line the port is 1. A local session has port 0, whether COM0 or a speed of
    // LOCAL made it local; a speed of 0 doesn't.
    int16_t comPort;
    bool local;
    // Seconds become whole minutes, rounded down: 2735 / 60 is 45.58, held as 45.
    int16_t minutes;
    // On when the description has no ansi line; "-1" and "TRUE" also mean on, "0" and "No" off.
    bool ansi;
    // A node of 0 in the file is held as 1, the same as when no line gives the node.
    int16_t node;
  } cases[] = {
      {"only name and time", "1 name\n2 minutes", {"Bob", "30"}, 1, false, 30, true, 1},
      {"seconds", "1 name\n2 seconds", {"Bob", "2735"}, 1, false, 45, true, 1},
      {"bare port digit, ansi 0",
       "1 name\n2 minutes\n3 comport\n4 ansi",
       {"Bob", "5", "3", "0"},
       3,
       false,
       5,
       false,
       1},
      {"com1 in lower case, ansi -1",
       "1 name\n2 minutes\n3 comport\n4 ansi",
       {"Bob", "5", "com1", "-1"},
       1,
       false,
       5,
       true,
       1},
      {"COM0 is local", "1 name\n2 minutes\n3 comport\n4 ansi", {"Bob", "5", "COM0", "No"}, 0, true, 5, false, 1},
      {"speed LOCAL", "1 name\n2 minutes\n3 speed\n4 node", {"Bob", "5", "local", "0"}, 0, true, 5, true, 1},
      {"a speed of 0 is a caller", "1 name\n2 minutes\n3 speed", {"Bob", "5", "0"}, 1, false, 5, true, 1},
      {"CR LF, node", "1 name\n2 minutes\n3 node\n4 ansi", {"Bob\r", "5\r", "7\r", "TRUE\r"}, 1, false, 5, true, 7},
  };
  for (const Case& c : cases) {
    session = Session{};
    WriteFile("desc.fmt", c.description);
    std::string file;
    // A case line that ends in '\r' becomes a CR LF line here, and the CR must not end up in the
    // name or spoil a number.
    for (const std::string& line : c.lines) file += line + "\n";
    WriteFile("INFO.BBS", file);
    Read();
    AfterStartUp();
    EXPECT_EQ(session.caller.userName, "Bob") << c.what;
    EXPECT_EQ(session.caller.comPort, c.comPort) << c.what;
    EXPECT_EQ(session.caller.localMode, c.local) << c.what;
    EXPECT_EQ(session.caller.minutesLeft, c.minutes) << c.what;
    EXPECT_EQ(session.caller.ansiOn, c.ansi) << c.what;
    EXPECT_EQ(session.caller.nodeNumber, c.node) << c.what;
  }
}

// A handle goes to start-up as DOOR32.SYS's does, so that the caller is put on it; a local
// session has none to use.
TEST_F(DescribedTest, AHandleIsHandedOnAsDoor32SysHandsIt) {
  WriteFile("desc.fmt", "1 handle\n2 name\n3 minutes\n4 speed\n");
  WriteFile("INFO.BBS", Lf({"-1", "Bob", "5", "115200"}));
  // A described handle is carried with comm type 2 even when it is -1, and the port stays at 1
  // because no comport line is described.
  const Carried carried = Read();
  ASSERT_TRUE(std::holds_alternative<Door32Carried>(carried));
  EXPECT_EQ(std::get<Door32Carried>(carried).commType, 2);
  EXPECT_EQ(std::get<Door32Carried>(carried).handle, -1);
  EXPECT_EQ(session.caller.comPort, 1);

  session = Session{};
  // Only the speed differs from the file above, so LOCAL alone is what keeps the handle from being
  // carried.
  WriteFile("INFO.BBS", Lf({"-1", "Bob", "5", "LOCAL"}));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(Read()));
  EXPECT_TRUE(session.caller.baudText == "LOCAL");
}

TEST_F(DescribedTest, ADescriptionThatDoesNotParseSaysWhereAndWhy) {
  WriteFile("INFO.BBS", Lf({"Bob", "5"}));
  // Minutes and seconds both fill the time left, and comport and handle both fill the line, so
  // describing both of a pair is refused just like naming one fact twice. A refusal points to the
  // earlier line as well. Unprintable bytes are shown as one '?' each.
  struct Case {
    const char* description;
    const char* message;
  } cases[] = {
      {"1 name\n2 minuts",
       "line 2: \"minuts\" is no fact (name, minutes, seconds, comport, handle, speed, ansi, node)"},
      {"one name\n2 minutes", "line 1: \"one\" is no line number (1 to 999)"},
      {"0 name\n2 minutes", "line 1: \"0\" is no line number (1 to 999)"},
      {"1 name\n1000 minutes", "line 2: \"1000\" is no line number (1 to 999)"},
      {"1 name first\n2 minutes", "line 1: write a line number and a fact, e.g. \"4 name\"; not \"1 name first\""},
      {"name=1\n2 minutes", "line 1: write a line number and a fact, e.g. \"4 name\"; not \"name=1\""},
      {"1 name\n2 minutes\n3 name", "line 3: the name is described already, on line 1"},
      {"1 name\n2 minutes\n3 seconds", "line 3: the time left is described already, on line 2"},
      {"1 comport\n2 handle\n3 name\n4 minutes",
       "line 2: the line (comport or handle) is described already, on line 1"},
      {"1 name\n1 minutes", "line 2: line 1 of the drop file is described already, on line 1"},
      {"# nothing but\n2 minutes", "no line holds the name (e.g. \"4 name\")"},
      {"1 name", "no line holds the time left (e.g. \"7 minutes\" or \"7 seconds\")"},
      {"1 name\n2 \x01\x02", "line 2: \"??\" is no fact"},
  };
  for (const Case& c : cases) {
    WriteFile("desc.fmt", c.description);
    // Position 0 means the message begins with this text; what follows is left open, as in the
    // last case, which leaves out the list of facts.
    EXPECT_EQ(UnfitMessage().find(std::string("Drop-file description desc.fmt: ") + c.message), 0u)
        << c.description << "\n"
        << UnfitMessage();
  }
  // INFO.BBS is still there, so the message can only be about the description.
  std::remove("desc.fmt");
  EXPECT_EQ(UnfitMessage(), "Drop-file description desc.fmt: not there");
}

// Each message names the line and its fact, never what the board's file holds there (a caller's
// name on a line the description took for another fact stays out of the screen and the log).
TEST_F(DescribedTest, AFileThatDoesNotFitSaysWhichLineAndWhy) {
  WriteFile("desc.fmt", kDescription);
  const std::string prefix = "INFO.BBS does not fit its description desc.fmt: ";
  // The first case is too short and is refused for its line count. The others have all ten lines
  // with one bad value each, so the message must name exactly that line and fact.
  struct Case {
    std::vector<std::string> lines;
    std::string message;
  } cases[] = {
      {{"COM1", "38400", "", "Bob"}, "it has 4 lines, the description names line 10"},
      {{"COM1", "38400", "", "Bob", "", "", "Alice Caller", "", "Y", "1"}, "line 7 (minutes) is not a whole number"},
      {{"COM1", "38400", "", "", "", "", "5", "", "Y", "1"}, "line 4 (name) is empty"},
      {{"COM5", "38400", "", "Bob", "", "", "5", "", "Y", "1"},
       "line 1 (comport) is no COM port (COM0 to COM4, 0 to 4 or LOCAL)"},
      {{"COM1", "Alice Caller", "", "Bob", "", "", "5", "", "Y", "1"},
       "line 2 (speed) is no speed (a number or LOCAL)"},
      {{"COM1", "38400", "", "Bob", "", "", "5", "", "Alice", "1"},
       "line 9 (ansi) says neither yes nor no (Y or N, 1 or 0, GR or NG, TRUE or FALSE)"},
      {{"COM1", "38400", "", "Bob", "", "", "5", "", "Y", "two"}, "line 10 (node) is not a whole number"},
  };
  for (const Case& c : cases) {
    std::string file;
    for (const std::string& line : c.lines) file += line + "\r\n";
    WriteFile("INFO.BBS", file);
    const std::string message = UnfitMessage();
    EXPECT_EQ(message, prefix + c.message);
    // Three cases put the caller's name on the minutes, speed or ansi line. This check holds the
    // rule by itself, even if someone changes the expected texts above to quote the value.
    EXPECT_EQ(message.find("Alice"), std::string::npos) << message;
  }
}

// The setting in the configuration (any case, blanks around it) or the environment chooses the
// described family whatever the file's name; without it the name does.
TEST_F(DescribedTest, TheSettingChoosesTheFamily) {
  const std::vector<std::string> plain = {"door.sys", "Test BBS", "Sam", "Sysop"};
  EXPECT_EQ(FamilyForDropFile("door.sys", plain)->family, Family::DoorSys);
  EXPECT_EQ(FamilyForDropFile("INFO.BBS", plain), nullptr);
  // DOOR.SYS is a name the table knows, so this shows that the setting wins over the name and
  // doesn't just fill in for unknown ones.
  EXPECT_EQ(FamilyForDropFile("door.sys", Naming("desc.fmt").configLines)->family, Family::Described);
  // Lines 1 to 4 are the path, the board and the sysop, never a setting.
  EXPECT_EQ(FamilyForDropFile("INFO.BBS", {"INFO.BBS", "DOOR_DROPFILE_FORMAT=x", "Sam", "Sysop"}), nullptr);
  // From here on the environment names a description too, so the same plain configuration that
  // gave no family for INFO.BBS above now gives the described one.
  setenv(kDropFormatSetting, "desc.fmt", 1);
  EXPECT_EQ(FamilyForDropFile("INFO.BBS", plain)->family, Family::Described);
  EXPECT_EQ(DropFormatPath(Naming("node.fmt").configLines), "node.fmt");  // the node's own comes first
}

}  // namespace
