/*
 * Runs a MonitorSession against a door played by the test over a socketpair, and checks the screen
 * it draws, the messages it sends back, its exit code and its farewell. A test first queues door
 * messages, keys, a terminal size or clock time, and then calls Step(0), which takes in what is
 * waiting. Step answers true while the session goes on and false once it is over; the exit code
 * and the farewell are read after that. The tests at the end need no connection: they check how a
 * note is fitted to a width, the command line and the rows of the list.
 */
#include "interact/monitor_client.h"

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "platform/process.h"

namespace {

// The door's side, played by hand over a socketpair; the session under test holds the other end.
class MonitorClientTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    Connect();
  }
  // A new connection and a blank page, for each case of a table.
  void Connect() {
    ResetDoorDoubles();
    int ends[2];
    // Both ends are served by this one thread, so they must not block: a read from an empty socket
    // would otherwise hang the test.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends), 0);
    door_ = std::make_unique<MonitorConnection>(ends[0]);
    // The 3 is the node number that the notes and farewells name.
    session_ = std::make_unique<MonitorSession>(ends[1], 3);
  }

  // The door's greeting, the role and a page: what a door sends on attach.
  void Attach(bool steering = true) {
    ScreenBuffer cells;
    // A cell holds the attribute in its high byte and the character in its low byte: 0x0720 is a
    // blank (0x20) in attribute 0x07.
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = 0x0720;
    PutText(cells, 1, "Enter your choice:");
    PutText(cells, 24, "JANE CALLER  Time left 45");
    PutText(cells, 25, "ALT-H Help");
    // The greeting has to go first: a role sent before it ends the session, as the "no greeting"
    // case shows.
    door_->Send(MonitorHello{MonitorMode::Door});
    door_->Send(MonitorRole{steering});
    door_->Send(MonitorInfo{1, {"3", "JANE CALLER", "45", "0"}});
    // The cursor stands at row 1, column 19, right behind the 18 characters of the prompt.
    door_->Send(MonitorPage{cells, {1, 19, true}, 0});
    ASSERT_TRUE(session_->Step(0));
    ASSERT_TRUE(session_->attached());
  }
  // Rows count from 1 and cells from 0, so row 24 starts at cell 23 * 80 = 1840. The text has to
  // fit its row, or it runs on into the next. The cast to uint8_t keeps a character above 0x7F
  // from spilling into the attribute byte.
  static void PutText(ScreenBuffer& cells, int row, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
      cells[(row - 1) * kScreenColumns + i] = static_cast<uint16_t>(0x0700 | static_cast<uint8_t>(text[i]));
  }
  // What the session has sent the door (its Hello first).
  std::vector<MonitorMessage> Sent() {
    // Reading empties the socket, so a second call returns just what was sent since the first.
    std::vector<MonitorMessage> got;
    door_->Receive(got);
    return got;
  }
  static std::vector<KeyEvent> KeysOf(const std::vector<MonitorMessage>& messages) {
    std::vector<KeyEvent> keys;
    for (const MonitorMessage& message : messages)
      if (const auto* key = std::get_if<MonitorKey>(&message)) keys.push_back(key->key);
    return keys;
  }
  static bool RowStarts(int row, std::string_view text) { return ScreenRow(row).starts_with(text); }

  std::unique_ptr<MonitorConnection> door_;
  std::unique_ptr<MonitorSession> session_;
};

TEST_F(MonitorClientTest, ThePageIsDrawnWithTheAttachNoteUntilItsTimeIsOut) {
  Attach();
  EXPECT_TRUE(RowStarts(1, "Enter your choice:"));
  EXPECT_TRUE(RowStarts(24, "JANE CALLER  Time left 45"));
  EXPECT_TRUE(RowStarts(25, " Node 3: attached. Ctrl-] detaches."));
  EXPECT_EQ(ScreenGetCell(25, 2).attr, 0x70);
  // The cursor is the page's, not moved by the note drawn on row 25.
  EXPECT_EQ(ScreenCursorColumn(), 19);

  MonitorChanges changes;
  // A run is a start cell and the cells that follow: cell 80 is row 2, column 1, and the three low
  // bytes spell "Yes".
  changes.runs = {{static_cast<uint16_t>(kScreenColumns + 0), {0x0759, 0x0765, 0x0773}}};
  changes.cursor = {2, 4, true};
  door_->Send(changes);
  // The clock moves by exactly the note's time, so one Step has both to apply the changes and to
  // let the note go.
  ClockAdvanceMs(kMonitorNoteMs);
  EXPECT_TRUE(session_->Step(0));
  EXPECT_TRUE(RowStarts(2, "Yes"));
  EXPECT_TRUE(RowStarts(25, "ALT-H Help"));  // the status row, no longer under the note
  EXPECT_EQ(ScreenCursorRow(), 2);
  EXPECT_EQ(ScreenCursorColumn(), 4);
  EXPECT_EQ(session_->NextTimeoutMs(), -1);  // nothing left to time: the monitor sleeps until something comes
}

TEST_F(MonitorClientTest, KeysSteerOnlyWhileThisMonitorSteersAndCtrlBracketDetaches) {
  Attach(false);
  EXPECT_TRUE(RowStarts(25, " Node 3: watching; another monitor steers."));
  KeyboardFakePress({Key::Up});
  EXPECT_TRUE(session_->Step(0));
  // The session's own Hello is among the messages here, so the keys are picked out instead of
  // expecting nothing at all.
  EXPECT_TRUE(KeysOf(Sent()).empty());
  // Told that the key went nowhere, once: the next keys only take the note away.
  EXPECT_TRUE(RowStarts(25, " Node 3: another monitor steers; your keys are not sent. Ctrl-] detaches."));
  KeyboardFakePress({Key::Down});
  EXPECT_TRUE(session_->Step(0));
  EXPECT_TRUE(RowStarts(25, "ALT-H Help"));
  EXPECT_TRUE(KeysOf(Sent()).empty());

  door_->Send(MonitorRole{true});  // the one that steered has gone
  EXPECT_TRUE(session_->Step(0));
  EXPECT_TRUE(RowStarts(25, " Node 3: your keys steer the door now."));
  KeyboardFakePress({Key::F10});
  KeyboardFakeType("hi\r");
  EXPECT_TRUE(session_->Step(0));
  // The order typed is kept, and F10 goes to the door like a letter. A key without a character
  // carries 0, while Enter carries its '\r'.
  EXPECT_EQ(KeysOf(Sent()),
            (std::vector<KeyEvent>{{Key::F10, 0}, {Key::Char, 'h'}, {Key::Char, 'i'}, {Key::Enter, '\r'}}));
  EXPECT_TRUE(RowStarts(25, "ALT-H Help"));  // a key takes the note away

  KeyboardFakeType(std::string(1, kMonitorDetachKey) + "x");
  EXPECT_FALSE(session_->Step(0));
  std::vector<MonitorMessage> last = Sent();
  ASSERT_EQ(last.size(), 1u);  // the detach, and nothing typed after it
  EXPECT_TRUE(std::holds_alternative<MonitorDetach>(last[0]));
  EXPECT_EQ(session_->exitCode(), 0);
  EXPECT_EQ(session_->farewell(), "Detached from node 3.");
}

TEST_F(MonitorClientTest, WhatTheDoorSendsIsCheckedBeforeAnythingIsDrawn) {
  struct Case {
    const char* what;
    // The same event reads differently before and after the greeting: a connection closed before
    // it is a refusal with code 1, one closed after it is the door's normal end with code 0.
    bool attachFirst;
    // Written to the socket as they stand, so that malformed messages can be sent too. Bytes that
    // contain zeros need the explicit length, since a plain literal would stop at the first one.
    std::string bytes;
    int code;
    const char* farewell;
  } cases[] = {
      {"another version", false, std::string("DM\x02\x01\x01\x00\x00", 7), 1,
       "The door of node 3 speaks monitor version 2; this quotar speaks version 1. Use the quotar the door runs."},
      {"a terminal's bytes", false, "\x1b[2J\x1b[1;1HLogin:", 1,
       "The door of node 3 sent bytes that are no monitor message; the monitor stopped."},
      {"no greeting", false, MonitorEncode(MonitorRole{true}), 1, "What answers at node 3 is no door."},
      {"a cut page", true, MonitorEncode(MonitorPage{}).substr(0, 100), 1,
       "The door of node 3 sent a truncated message; the monitor stopped."},
      {"a key to the monitor", true, MonitorEncode(MonitorKey{{Key::Up, 0}}), 1,
       "The door of node 3 sent a message out of place; the monitor stopped."},
      {"refused at once", false, "", 1,
       "The door of node 3 closed the connection at once: this user may not watch it (the door's log says why)."},
      {"the door ended", true, "", 0, "The door of node 3 ended."},
      {"no room", false,
       MonitorEncode(MonitorHello{MonitorMode::Door}) + MonitorEncode(MonitorRefusal{"8 monitors are attached."}), 1,
       "The door of node 3 takes no more monitors: 8 monitors are attached."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Connect();
    if (c.attachFirst) Attach();
    const std::string before = ScreenRow(1);
    ASSERT_EQ(write(door_->fd(), c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    // The first 100 bytes of a page could still be completed while the connection is open; closing
    // it is what makes the message truncated. The std::string makes this a comparison of text, not
    // of pointers.
    if (c.bytes.empty() || c.what == std::string("a cut page")) door_->Close();
    EXPECT_FALSE(session_->Step(0));
    EXPECT_EQ(session_->exitCode(), c.code);
    EXPECT_EQ(session_->farewell(), c.farewell);
    EXPECT_EQ(ScreenRow(1), before);  // nothing partial or foreign reached the page
  }
}

// Every door of the kit is its own monitor client: the texts name the program as it was started.
TEST_F(MonitorClientTest, TheVersionNoteNamesTheProgramThatRuns) {
  // The farewell takes just the last part of the path: /opt/bbs/doors/wall becomes "wall", in both
  // places where the program is named.
  char wall[] = "/opt/bbs/doors/wall", monitor[] = "--monitor", node[] = "3";
  char* argv[] = {wall, monitor, node};
  ProcessSetArguments(3, argv);
  const std::string other("DM\x02\x01\x01\x00\x00", 7);
  ASSERT_EQ(write(door_->fd(), other.data(), other.size()), static_cast<ssize_t>(other.size()));
  EXPECT_FALSE(session_->Step(0));
  EXPECT_EQ(session_->farewell(),
            "The door of node 3 speaks monitor version 2; this wall speaks version 1. Use the wall the door runs.");
}

TEST_F(MonitorClientTest, ASilentDoorIsGivenUpAfterTheGreetingsBound) {
  EXPECT_TRUE(session_->Step(0));
  // No time has passed yet, so the whole bound is left to wait; reaching it exactly is enough to
  // give up.
  EXPECT_EQ(session_->NextTimeoutMs(), kMonitorGreetingMs);
  ClockAdvanceMs(kMonitorGreetingMs);
  EXPECT_FALSE(session_->Step(0));
  EXPECT_EQ(session_->farewell(), "The door of node 3 did not answer.");
}

TEST_F(MonitorClientTest, ASmallTerminalShowsWhatFitsAndSaysSoForAsLongAsItIsSmall) {
  // Rows come first here, while the note puts columns first: (20, 60) reads "60x20".
  session_->SetTerminalSize(20, 60);
  Attach();
  // The attach note has to run out before the note about the size can be seen.
  ClockAdvanceMs(kMonitorNoteMs);
  EXPECT_TRUE(session_->Step(0));
  // The note stands on the last row the terminal has, 20, as row 25 is out of its sight.
  EXPECT_TRUE(RowStarts(20, " Terminal 60x20: the 80x25 page is cut. Ctrl-] detaches."));  // the form that fits
  EXPECT_EQ(ScreenGetCell(20, 61).attr, 0x07);  // the note only as wide as the terminal
  EXPECT_TRUE(RowStarts(1, "Enter your choice:"));
  session_->SetTerminalSize(30, 100);
  EXPECT_TRUE(session_->Step(0));
  // 30 by 100 holds the whole page, so the note goes and row 20 shows the page's own blanks again.
  EXPECT_EQ(ScreenRow(20), std::string(kScreenColumns, ' '));
  // Narrower than the sentence: a shorter form, never one cut mid-word.
  session_->SetTerminalSize(20, 30);
  EXPECT_TRUE(session_->Step(0));
  // The form has 27 characters, and three blanks fill the note up to the terminal's 30 columns.
  EXPECT_EQ(ScreenRow(20).substr(0, 30), " Page cut. Ctrl-] detaches.   ");
}

TEST(MonitorNote, TheLongestFormThatFitsIsShownAndOnlyTheShortestIsEverCut) {
  const std::vector<std::string> forms = {"Node 3: attached. Ctrl-] detaches.", "Attached. Ctrl-] detaches.",
                                          "Attached.", "On"};
  struct Case {
    // A form needs one column more than its length: the first has 34 characters and is shown at
    // 35, but gives way to the second at 34. Below 3 even "On" is cut, to width - 1 characters,
    // which leaves nothing at width 1.
    int width;
    std::string shown;
  } cases[] = {{80, forms[0]}, {35, forms[0]}, {34, forms[1]}, {27, forms[1]}, {26, forms[2]},
               {10, forms[2]}, {9, "On"},      {3, "On"},      {2, "O"},       {1, ""}};
  for (const Case& c : cases) EXPECT_EQ(MonitorFitNote(forms, c.width), c.shown) << c.width;
}

TEST(MonitorArguments, TheNodeAndTheFolderAreReadFromTheCommandLine) {
  struct Case {
    std::vector<const char*> words;
    // Empty when no node was named, which is no fault: the monitor may be started without one.
    std::optional<int> node;
    std::string dir;
    bool fault;
    int instance = 0;
  } cases[] = {
      {{"quotar", "--monitor"}, std::nullopt, "", false},
      {{"quotar", "--monitor", "3"}, 3, "", false},
      {{"quotar", "--monitor", "12", "--dir", "/srv/bbs/monitor"}, 12, "/srv/bbs/monitor", false},
      {{"quotar", "--dir=/srv/m", "--monitor"}, std::nullopt, "/srv/m", false},
      {{"quotar", "--monitor", "--dir", "d"}, std::nullopt, "d", false},
      {{"quotar", "--monitor", "3-2"}, 3, "", false, 2},  // the second door running as node 3
      {{"quotar", "--monitor", "three"}, std::nullopt, "", true},
      {{"quotar", "--monitor", "3-1"}, std::nullopt, "", true},  // node-3.sock is "3"
      {{"quotar", "--monitor", "3-"}, std::nullopt, "", true},
      {{"quotar", "--monitor", "--dir"}, std::nullopt, "", true},
      {{"quotar", "--monitor", "1", "QUOTAR.CFG"}, 1, "", true},
  };
  for (const Case& c : cases) {
    std::vector<char*> argv;
    for (const char* word : c.words) argv.push_back(const_cast<char*>(word));
    // A faulty command line still counts as the monitor's, and --dir may stand before --monitor.
    EXPECT_TRUE(IsMonitorCommand(static_cast<int>(argv.size()), argv.data()));
    MonitorOptions options = MonitorParseArguments(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(!options.error.empty(), c.fault) << options.error;
    // After a fault just the error counts; the node and folder in that row are not compared.
    if (c.fault) continue;
    EXPECT_EQ(options.node, c.node);
    EXPECT_EQ(options.instance, c.instance);
    EXPECT_EQ(options.dir, c.dir);
  }
  char quotar[] = "quotar", config[] = "QUOTAR.CFG", monitor[] = "--monitor";
  char* door[] = {quotar, config};
  EXPECT_FALSE(IsMonitorCommand(2, door));
  // Words a board appends after the configuration path are the board's, whatever they say.
  char* appended[] = {quotar, config, monitor};
  EXPECT_FALSE(IsMonitorCommand(3, appended));
}

TEST(MonitorList, ARowShowsTheDoorsFieldsInColumnsAndWhetherASysopWatches) {
  // The columns are 6, 26, 12 and 12 wide, and the row ends without trailing blanks when nobody is
  // attached.
  EXPECT_EQ(MonitorListRow("1", MonitorInfo{0, {"1", "JANE CALLER", "45 min", "3 min"}}),
            "1     JANE CALLER               45 min      3 min");
  // A name of 40 characters is cut to its 26 columns, so the later columns stay in line.
  EXPECT_EQ(MonitorListRow("12", MonitorInfo{2, {"12", std::string(40, 'N'), "5 min", "58 min"}}),
            "12    " + std::string(26, 'N') + "5 min       58 min      2 attached");
  // Missing fields leave their columns blank: 1 + 55 characters come before "attached". A single
  // monitor is shown without a number.
  EXPECT_EQ(MonitorListRow("2", MonitorInfo{1, {}}), "2" + std::string(55, ' ') + "attached");
  // The first column is the label passed in, not the info's first field, which is "1" here.
  EXPECT_EQ(MonitorListRow("1-2", MonitorInfo{0, {"1", "JOHN SMITH", "45 min", "0 min"}}),
            "1-2   JOHN SMITH                45 min      0 min");
}

}  // namespace
