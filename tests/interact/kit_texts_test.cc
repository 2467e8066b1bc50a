// The kit's texts as a door words them: the door's replacements reach the caller and the sysop
// where the kit's own words stood (the kit's own words are what the other tests check), and a
// template's figure goes where the template puts it.
#include "session/kit_texts.h"

#include <string>

#include "interact/check_time.h"
#include "interact/door_run.h"
#include "interact/hot_keys.h"
#include "interact/press_enter.h"
#include "interact/show_file.h"
#include "interact/status_line.h"
#include "interact/sysop_chat.h"
#include "interact_fixture.h"
#include "platform/console.h"
#include "platform/process.h"
#include "runtime/runtime_fixture.h"

namespace {

TEST(FillTextTest, PutsTheFigureWhereItsNameStands) {
  struct Case {
    const char* text;
    const char* value;
    std::string filled;
  } cases[] = {
      {"Sysop CHAT active at %TIME%", "10:00", "Sysop CHAT active at 10:00"},
      {"Um %TIME% Uhr: Chat", "10:00", "Um 10:00 Uhr: Chat"},    // a translation's own order
      {"%TIME% to %TIME%", "10:00", "10:00 to 10:00"},           // every one
      {"No figure here", "10:00", "No figure here"},             // a text may leave it out
      {"%BBS% and %TIME", "10:00", "%BBS% and %TIME"},           // other names and halves stay
      {"at %TIME%!", "%TIME%", "at %TIME%!"},                    // the value is not searched again
      {" Press <%}ENTER}> %TIME%", "x", " Press <%}ENTER}> x"},  // markup is left as it is
  };
  for (const Case& c : cases) EXPECT_EQ(FillText(c.text, "TIME", c.value), c.filled) << c.text;
}

// The caller's bytes as text: escape sequences and the bell taken out.
std::string Shown(const std::string& bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !((bytes[i] >= 'A' && bytes[i] <= 'Z') || (bytes[i] >= 'a' && bytes[i] <= 'z'))) ++i;
    } else if (bytes[i] != '\a') {
      text += bytes[i];
    }
  }
  return text;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A whole visit of a door that gave its own texts: a DOOR.SYS caller on the line.
class KitTextsRunTest : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    WriteFile("door.sys", Joined(DoorSysLines(), 1, 52, "\r\n"));
    WriteConfig("door.cfg", "door.sys");
    ProcessSetCommandTail("door.cfg");
    if (SerialIsOpen()) SerialClose();
    SerialFakeTakeSent();
    wall.texts.continuePrompt = " Weiter mit <%}ENTER}> ";
    wall.texts.farewellThanks = "Danke, dass Sie ^%PROGRAM%^ benutzt haben";
    wall.texts.farewellReload = "|%BBS%| wird neu geladen.";
    wall.texts.errorScreen.aborting = "  Abbruch.";
    wall.texts.errorScreen.banner = "I";
  }
  void TearDown() override {
    ProcessSetCommandTail("LOCAL");
    RuntimeTest::TearDown();
  }
  DoorProgram wall{.name = "Die Wand", .version = " v1.0"};
};

TEST_F(KitTextsRunTest, ADoorsContinuePromptAndFarewellReachTheCaller) {
  WaitFakeSchedule(ClockMonotonicMs() + 1000, [] { SerialFakeReceive("x"); });
  EXPECT_EQ(ExitCodeOf([this] {
              DoorRun(wall, [](Door& visit) {
                PressEnter(visit);
                ShutDown(visit, Farewell::Yes);
              });
            }),
            0);
  const std::string caller = Shown(SerialFakeTakeSent());
  EXPECT_TRUE(Has(caller, " Weiter mit <ENTER> ")) << caller;
  EXPECT_TRUE(Has(caller, "Danke, dass Sie Die Wand benutzt haben")) << caller;
  EXPECT_TRUE(Has(caller, "Test BBS wird neu geladen.")) << caller;
  EXPECT_FALSE(Has(caller, "Press <"));
  EXPECT_FALSE(Has(caller, "Thank you"));
  EXPECT_FALSE(Has(caller, "Please wait"));
}

// The trap's screen is the sysop's: its closing word and its banner are the door's too.
TEST_F(KitTextsRunTest, TheErrorScreenInTheDoorsWords) {
  EXPECT_EQ(ExitCodeOf([this] { DoorRun(wall, [](Door&) { FileReadBytes("missing.dat"); }); }), 0);
  EXPECT_EQ(ScreenRow(20).substr(19, 24), "File not found  Abbruch.");
  // One big letter from column 20: eight columns wide, where "ERROR!" takes forty-eight.
  bool drawn = false;
  for (int row = 8; row < 16; ++row) {
    drawn = drawn || Has(ScreenRow(row).substr(19, 8), "#");
    EXPECT_FALSE(Has(ScreenRow(row).substr(27), "#")) << row;
  }
  EXPECT_TRUE(drawn);
}

// A start-up that fails shows its screens and its trap in the door's words too.
TEST_F(KitTextsRunTest, AFailedStartUpEndsInTheDoorsWords) {
  auto run = [this] { DoorRun(wall, [](Door&) { ADD_FAILURE() << "no body without a drop file"; }); };
  WriteConfig("door.cfg", "gone/door.sys");
  EXPECT_EQ(ExitCodeOf(run), 0);
  EXPECT_EQ(ScreenRow(20).substr(19, 24), "File not found  Abbruch.");

  WriteConfig("door.cfg", "door.xyz");  // no family's name
  wall.texts.errorScreen.unknownDropFile = "Unbekannt! Erlaubt: %FAMILIES%";
  EXPECT_EQ(ExitCodeOf(run), 0);
  const std::string caller = SerialFakeTakeSent();
  EXPECT_EQ(caller.find("\r\nUnbekannt! Erlaubt: USERS.SYS, "), 0u) << caller;
  EXPECT_FALSE(Has(caller, "Configuration error!"));
}

class KitTextsTest : public InteractTest {
 protected:
  void TearDown() override {
    if (SerialIsOpen()) SerialClose();
    ConsoleSetDisplayOffMark(kConsoleDisplayOffMark);  // the console keeps it across runs
    InteractTest::TearDown();
  }
};

TEST_F(KitTextsTest, TemplatesPutTheirFiguresWhereTheDoorWants) {
  Remote();
  KitTexts& texts = door.session.texts;
  texts.chatStarted = "Um %TIME% beginnt der Chat";
  texts.chatEnded = "Chat zu Ende (%TIME%)";
  texts.keyboardTimeout = "Nach %MINUTES% Minuten ohne Taste: Ende";
  ClockSetFake(ClockTime{1993, 1, 31, 10, 0, 58, 0});
  After(1000, [] { Press(Key::F10); });
  After(2000, [] { PressEsc(); });
  After(3000, [] { SerialFakeReceive("\r"); });  // the chat's own continue prompt
  After(4000, [] { SerialFakeReceive("\r"); });  // the prompt the chat interrupted
  PressEnter(door);
  const std::string chat = Shown(SerialFakeTakeSent());
  EXPECT_TRUE(Has(chat, "Um 10:00 beginnt der Chat")) << chat;
  EXPECT_TRUE(Has(chat, "Chat zu Ende (10:01)")) << chat;
  EXPECT_FALSE(Has(chat, "Sysop CHAT"));

  door.input.lastActivityMs = WallSecondStartMs() - 241 * 1000;
  EXPECT_EQ(ExitCodeOf([this] { CheckTime(door); }), 0);
  const std::string timeout = Shown(SerialFakeTakeSent());
  EXPECT_TRUE(Has(timeout, "Nach 4.0 Minuten ohne Taste: Ende")) << timeout;
}

// The labels stand where the kit's did, and the switches' letters go into the brackets of the
// door's own function-key row, wherever it has them.
TEST_F(KitTextsTest, TheSysopsRowsInTheDoorsWords) {
  StatusRowTexts& rows = door.session.texts.statusRows;
  rows.security = "Lev(0)=";
  rows.timesOn = "Anrufe=";
  rows.upDown = "  Hoch:Runter=";
  rows.helpKey = "POS1=Hilfe";
  rows.keys = " Pfeiltasten: Zeit und Level";
  rows.functionKeys = "F3 Drucker[ ] F4 Seite[ ] F7 Alarm[ ] F10=Chat";
  rows.switchOn = "J";
  door.session.caller.securityLevel = 20;
  door.session.caller.timesOn = 3;
  door.session.caller.uploads = 4;
  door.session.caller.downloads = 5;
  StatusLine(door);
  EXPECT_EQ(Columns(25, 15, 23), "Lev(0)=20");
  EXPECT_EQ(Columns(25, 27, 53), "Anrufe= 3   Hoch:Runter=4:5");
  EXPECT_EQ(Columns(25, 60, 69), "POS1=Hilfe");

  door.session.sysop.pageBell = true;
  StatusHelp(door);
  EXPECT_EQ(Columns(24, 3, 30), " Pfeiltasten: Zeit und Level");
  EXPECT_EQ(Columns(25, 1, 46), "F3 Drucker[N] F4 Seite[J] F7 Alarm[N] F10=Chat");
  EXPECT_EQ(Columns(25, 47, 80), std::string(34, ' '));  // nothing of the kit's row is left
}

// The sysop's terminal says in the door's words that F9 has the display off, also in words the
// body chose after the start (the rows' next refresh hands them over).
TEST_F(KitTextsTest, TheDisplayOffMarkInTheDoorsWords) {
  EXPECT_EQ(KitTexts{}.statusRows.displayOff, kConsoleDisplayOffMark);  // the console's own until a run hands its
  door.session.texts.statusRows.displayOff = " Anzeige aus   F9=Anzeige";
  DisplaySwitch(door);
  EXPECT_FALSE(door.session.sysop.screenOn);
  EXPECT_EQ(ConsoleDisplayOffMark(), " Anzeige aus   F9=Anzeige");
  door.session.texts.statusRows.displayOff = std::string(90, '-');
  UpdateStatusFigures(door);
  EXPECT_EQ(ConsoleDisplayOffMark(), std::string(80, '-'));  // cut at the row's end
}

// The page prompt's own keys answer in place of Y, N and C, also while the file scrolls.
TEST_F(KitTextsTest, TheMorePromptInTheDoorsWordsAndKeys) {
  Remote();
  door.session.caller.pageLength = 3;
  MorePromptTexts& more = door.session.texts.more;
  more = MorePromptTexts{
      .prompt = "Mehr? (J)a, (N)ein, (D)urchgehend", .nextKeys = "J", .stopKeys = "NA", .nonstopKeys = "D"};
  WriteFile("text.txt", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n");
  After(1000, [] { SerialFakeReceive("y"); });  // no key of this prompt's
  After(2000, [] { SerialFakeReceive("j"); });
  After(3000, [] { SerialFakeReceive("d"); });
  EXPECT_EQ(ShowFile(door, "text.txt"), ShowFileEnd::Shown);
  const std::string prompt = more.prompt;
  EXPECT_EQ(Shown(SerialFakeTakeSent()), "1\r\n2\r\n" + prompt + "3\r\n4\r\n" + prompt + "5\r\n6\r\n7\r\n");

  SerialFakeReceive("a");  // a stop key of the door's, typed while the file scrolls
  EXPECT_EQ(ShowFile(door, "text.txt", ShowFileRequest{.pause = false}), ShowFileEnd::Stopped);
}

}  // namespace
