#include "interact/show_file.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "interact_fixture.h"

namespace {

class ShowFileTest : public InteractTest {
 protected:
  void TearDown() override {
    if (SerialIsOpen()) SerialClose();
    for (const char* name : {"DOOR_COM1", "DOOR_COM1_TELNET", "DOOR_CHARSET"}) unsetenv(name);
    InteractTest::TearDown();
  }
  // Lines "1" to "count", each ending CR LF.
  static std::string Numbered(int count) {
    std::string bytes;
    for (int n = 1; n <= count; ++n) bytes += std::to_string(n) + "\r\n";
    return bytes;
  }
  // The caller's keys, one at each prompt (a key a second apart: each comes while one waits).
  static void AtThePrompts(const std::vector<std::string>& keys) {
    int64_t at = 0;
    for (const std::string& key : keys) After(at += 1000, [key] { SerialFakeReceive(key); });
  }
};

const std::string kMore = "More? (Y)es, (N)o, (C)ontinuous";

// Pages of the caller's page length less the prompt's row; the last full page gets no prompt.
TEST_F(ShowFileTest, PagesAtTheCallersPageLengthUntilStoppedOrToldToGoOn) {
  struct Case {
    const char* what;
    int16_t pageLength;
    int lines;
    std::vector<std::string> keys;
    std::string shown;  // what the caller saw, without the escape sequences
    ShowFileEnd end;
  } cases[] = {
      {"Enter, then continuous",
       4,
       9,
       {"\r", "c"},
       "1\r\n2\r\n3\r\n" + kMore + "4\r\n5\r\n6\r\n" + kMore + "7\r\n8\r\n9\r\n",
       ShowFileEnd::Shown},
      {"space and Y turn the page",
       4,
       7,
       {" ", "Y"},
       "1\r\n2\r\n3\r\n" + kMore + "4\r\n5\r\n6\r\n" + kMore + "7\r\n",
       ShowFileEnd::Shown},
      {"a key of no meaning waits on", 4, 4, {"x", "\r"}, "1\r\n2\r\n3\r\n" + kMore + "4\r\n", ShowFileEnd::Shown},
      {"N stops", 4, 9, {"n"}, "1\r\n2\r\n3\r\n" + kMore, ShowFileEnd::Stopped},
      {"Q stops", 3, 9, {"Q"}, "1\r\n2\r\n" + kMore, ShowFileEnd::Stopped},
      {"no page length: 23 rows", 0, 24, {"\r"}, Numbered(23) + kMore + "24\r\n", ShowFileEnd::Shown},
  };
  for (const Case& c : cases) {
    Fresh();
    Remote();
    door.session.caller.pageLength = c.pageLength;
    WriteFile("text.txt", Numbered(c.lines));
    AtThePrompts(c.keys);
    EXPECT_EQ(ShowFile(door, "text.txt"), c.end) << c.what;
    EXPECT_EQ(WithoutAnsi(SerialFakeTakeSent()), c.shown) << c.what;
    EXPECT_FALSE(ScreenHas(kMore)) << c.what;  // each prompt is cleared away
  }
}

// A terminal wraps at the 81st character: a long line is two rows of the page, a line of exactly
// 80 one, and a file without line ends (art drawn by wrapping) is paged by its rows as well.
TEST_F(ShowFileTest, RowsAreCountedAsTheTerminalWrapsThem) {
  const std::string a80(80, 'a');
  struct Case {
    const char* what;
    std::string file;
    std::string shown;
  } cases[] = {
      {"a long line", a80 + "aa\r\nb\r\n", a80 + "aa\r\n" + kMore + "b\r\n"},
      {"80 characters", a80 + "\r\nb\r\nc\r\n", a80 + "\r\nb\r\n" + kMore + "c\r\n"},
      {"no line ends", a80 + a80 + "bb", a80 + a80 + kMore + "bb"},
      {"sequences take no column", "\x1b[1;31m" + a80 + "\x1b[0m\r\nb\r\nc\r\n", a80 + "\r\nb\r\n" + kMore + "c\r\n"},
  };
  for (const Case& c : cases) {
    Fresh();
    Remote();
    door.session.caller.pageLength = 3;
    WriteFile("art.ans", c.file);
    AtThePrompts({"\r"});
    EXPECT_EQ(ShowFile(door, "art.ans"), ShowFileEnd::Shown) << c.what;
    EXPECT_EQ(WithoutAnsi(SerialFakeTakeSent()), c.shown) << c.what;
  }
}

// The bytes are the file's, in the PC character set, as the line sends every text: CP437 as it
// is, or UTF-8 on a UTF-8 line (a real line on a socket: the charset is the line's). LF alone and
// a last line without a line end are shown; a Ctrl-Z ends the file, so an art file's SAUCE record
// is never drawn.
TEST_F(ShowFileTest, ThePcCharactersAsTheLineSendsThemAndCtrlZEndsTheFile) {
  WriteFile("art.ans", "\xDB\xDB art\nline two\r\nlast\x1aSAUCE00 title");
  Remote();
  EXPECT_EQ(ShowFile(door, "art.ans"), ShowFileEnd::Shown);
  EXPECT_EQ(WithoutAnsi(SerialFakeTakeSent()), "\xDB\xDB art\r\nline two\r\nlast");
  EXPECT_EQ(Columns(1, 1, 6), "\xDB\xDB art");
  EXPECT_EQ(Columns(3, 1, 5), "last ");
  EXPECT_FALSE(ScreenHas("SAUCE"));
  EXPECT_EQ(door.output.cursorRow, 3);
  EXPECT_EQ(door.output.cursorColumn, 5);

  Fresh();
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  SerialUseReal();
  setenv("DOOR_COM1", ("fd:" + std::to_string(pair[0])).c_str(), 1);
  setenv("DOOR_COM1_TELNET", "0", 1);
  setenv("DOOR_CHARSET", "utf8", 1);
  door.session.caller.ansiOn = false;  // no sequences, so the bytes read are the file's alone
  door.session.caller.ansiDetected = false;
  Remote();
  EXPECT_EQ(ShowFile(door, "art.ans"), ShowFileEnd::Shown);
  SerialFlush();
  const std::string utf8 = "\u2588\u2588 art\r\nline two\r\nlast";
  std::string received(utf8.size() + 16, '\0');
  const ssize_t got = recv(pair[1], received.data(), received.size(), MSG_DONTWAIT);
  ASSERT_GT(got, 0);
  received.resize(static_cast<size_t>(got));
  EXPECT_EQ(received, utf8);
  SerialClose();
  close(pair[1]);
}

// A caller whose terminal takes no colour gets the text without the file's sequences; the local
// screen shows the colours, and art that clears the whole page gets the status rows back.
TEST_F(ShowFileTest, ACallerWithoutColourGetsTheTextAndTheStatusRowsComeBack) {
  Remote();
  door.session.caller.ansiOn = false;
  door.session.caller.ansiDetected = false;
  WriteFile("art.ans", "\x1b[2J\x1b[1;31mRED\x1b[0m plain\r\n");
  EXPECT_EQ(ShowFile(door, "art.ans"), ShowFileEnd::Shown);
  EXPECT_EQ(SerialFakeTakeSent(), "RED plain\r\n");
  EXPECT_EQ(ScreenGetCell(1, 1).ch, 'R');
  EXPECT_EQ(ScreenGetCell(1, 1).attr, 0x0C);  // bright red
  EXPECT_NE(ScreenRow(24).find("SysOp"), std::string::npos);
}

// While the file scrolls a stop key from either side ends it after the row it interrupts; the
// caller's other keys are dropped and the sysop's act as hot keys.
TEST_F(ShowFileTest, StopKeysWhileItScrollsAndTheSysopsHotKeys) {
  struct Case {
    const char* what;
    bool fromCaller;
    std::string key;
    std::string shown;
    ShowFileEnd end;
    int16_t timeAdjust;
  } cases[] = {
      {"caller's Ctrl-C", true, "\x03", "1\r\n", ShowFileEnd::Stopped, 0},
      {"caller's q", true, "q", "1\r\n", ShowFileEnd::Stopped, 0},
      {"caller's other key", true, "x", Numbered(5), ShowFileEnd::Shown, 0},
      {"sysop's Ctrl-K", false, "\x0b", "1\r\n", ShowFileEnd::Stopped, 0},
      {"sysop's Up arrow", false, "", Numbered(5), ShowFileEnd::Shown, -5},
  };
  WriteFile("text.txt", Numbered(5));
  for (const Case& c : cases) {
    Fresh();
    Remote();
    if (c.fromCaller) SerialFakeReceive(c.key);
    else if (c.key.empty()) Press(Key::Up);
    else Press(c.key);
    EXPECT_EQ(ShowFile(door, "text.txt", ShowFileRequest{.pause = false}), c.end) << c.what;
    EXPECT_EQ(WithoutAnsi(SerialFakeTakeSent()), c.shown) << c.what;
    EXPECT_FALSE(SerialFakeHasInput() || KeyboardFakeHasInput()) << c.what;
    EXPECT_EQ(door.session.time.timeAdjust, c.timeAdjust) << c.what;
  }
}

// A long file is not sent on into a line that is gone: the hang-up ends the door between rows.
TEST_F(ShowFileTest, AHangUpEndsTheDoorBetweenRows) {
  Remote();
  door.drop.family = Family::ChainTxt;  // nothing to write back
  CarrierWatchArm(door);
  WriteFile("text.txt", Numbered(1000));
  SerialFakeHangUpAfter(20);
  EXPECT_EQ(ExitCodeOf([this] { ShowFile(door, "text.txt", ShowFileRequest{.pause = false}); }), 0);
  EXPECT_TRUE(ScreenHas("Carrier lost ..."));
  EXPECT_FALSE(ScreenHas("1000"));
}

TEST_F(ShowFileTest, AMissingFileShowsNothing) {
  Remote();
  EXPECT_EQ(ShowFile(door, "nothing.ans"), ShowFileEnd::Missing);
  EXPECT_EQ(SerialFakeTakeSent(), "");
}

}  // namespace
