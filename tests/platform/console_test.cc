#include "platform/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "door_fixture.h"
#include "test_pty.h"

namespace {

TEST(ConsoleGlyph, EveryCodeShowsAsAPrintableCharacter) {
  std::set<char32_t> seen;
  for (int code = 0; code < 256; ++code) {
    char32_t glyph = ConsoleGlyph(static_cast<uint8_t>(code));
    // Nothing a caller or a drop file puts in a cell may reach the terminal as a control.
    EXPECT_TRUE(glyph >= 0x20 && !(glyph >= 0x7F && glyph < 0xA0)) << code;
    if (code >= 0x20 && code < 0x7F) {
      EXPECT_EQ(glyph, static_cast<char32_t>(code));
    }
    if (code != 0) {
      EXPECT_TRUE(seen.insert(glyph).second) << code << " shares its glyph";
      EXPECT_EQ(ConsoleCodeOfGlyph(glyph), code);
    }
  }
  struct Case {
    uint8_t code;
    char32_t glyph;
  } cases[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x03, U'\u2665'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'},
               {0x18, U'\u2191'}, {0x1B, U'\u2190'}, {0x7F, U'\u2302'}, {0x82, U'\u00E9'}, {0xB0, U'\u2591'},
               {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
               {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'}};
  for (const Case& c : cases) EXPECT_EQ(ConsoleGlyph(c.code), c.glyph) << int{c.code};
  EXPECT_EQ(ConsoleCodeOfGlyph(U'\u4E00'), -1);
}

// A pseudo-terminal standing in for the sysop's: the console draws on its slave side, the test
// reads what reached the terminal from the master side and types into it.
class ConsoleTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    master_ = OpenTestPty(slavePath_);
    ASSERT_GE(master_, 0);
    slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    setenv("DOOR_CONSOLE", slavePath_.c_str(), 1);
    const char* term = std::getenv("TERM");
    previousTerm_ = term ? term : "";
    setenv("TERM", "xterm-256color", 1);
    unsetenv("LINES");
    unsetenv("COLUMNS");
    KeyboardUseReal();
  }
  void TearDown() override {
    ConsoleRestore();
    ConsoleShowPage(true);
    KeyboardUseFake();
    unsetenv("DOOR_CONSOLE");
    if (previousTerm_.empty()) unsetenv("TERM");
    else setenv("TERM", previousTerm_.c_str(), 1);
    close(slave_);
    close(master_);
    DoorTest::TearDown();
  }

  static bool Readable(int fd) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval limit{5, 0};  // a bound for a broken test, not a wait: the bytes are already sent
    return select(fd + 1, &set, nullptr, nullptr, &limit) > 0;
  }
  // Everything the terminal received up to now: a marker written behind it ends the read.
  std::string Drawn() {
    const std::string marker = "<end of output>";
    EXPECT_EQ(write(slave_, marker.data(), marker.size()), static_cast<ssize_t>(marker.size()));
    std::string got;
    while (got.find(marker) == std::string::npos && Readable(master_)) {
      char buffer[4096];
      ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    size_t end = got.find(marker);
    EXPECT_NE(end, std::string::npos);
    return got.substr(0, end);
  }
  // The keys that typing bytes at the terminal gives.
  std::vector<KeyEvent> Type(const std::string& bytes) {
    EXPECT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_TRUE(Readable(slave_));
    std::vector<KeyEvent> keys;
    while (std::optional<KeyEvent> key = KeyboardRead()) keys.push_back(*key);
    return keys;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::string previousTerm_;
};

TEST_F(ConsoleTest, OpensOnlyWhereItShouldAndRestoresOnce) {
  setenv("DOOR_CONSOLE", "none", 1);
  ConsoleOpen(false);
  EXPECT_FALSE(ConsoleIsOpen());
  setenv("DOOR_CONSOLE", "/nonexistent/tty", 1);
  ConsoleOpen(false);
  EXPECT_FALSE(ConsoleIsOpen());
  setenv("DOOR_CONSOLE", "/dev/null", 1);  // not a terminal
  ConsoleOpen(false);
  EXPECT_FALSE(ConsoleIsOpen());
  unsetenv("DOOR_CONSOLE");
  ConsoleOpen(true);  // standard input/output carry the caller
  EXPECT_FALSE(ConsoleIsOpen());
  EXPECT_EQ(ConsoleInputFd(), -1);
  ConsoleFlush();  // nothing to draw on: harmless
  EXPECT_EQ(ConsoleReadKey(), std::nullopt);

  setenv("DOOR_CONSOLE", slavePath_.c_str(), 1);
  ConsoleOpen(false);
  ASSERT_TRUE(ConsoleIsOpen());
  EXPECT_GE(ConsoleInputFd(), 0);
  EXPECT_NE(Drawn().find("\x1b[?1034l"), std::string::npos) << "Alt asked for as Esc and the key";
  ConsoleRestore();
  EXPECT_NE(Drawn().find("\x1b[?1034h"), std::string::npos) << "the terminal's Meta mode given back";
  ConsoleRestore();
  EXPECT_FALSE(ConsoleIsOpen());
  EXPECT_EQ(ConsoleInputFd(), -1);
  EXPECT_EQ(KeyboardPollFd(), -1);
  // The door can open it again, as a second run in one process would.
  ConsoleOpen(false);
  EXPECT_TRUE(ConsoleIsOpen());
}

TEST_F(ConsoleTest, DrawsTheCellsAsGlyphsAndNeverTheirBytes) {
  ScreenWriteAt(1, 1, "\xC9\xCD\xBB", 0x1C);             // bright red on blue frame
  ScreenWriteAt(2, 1, "\x1b]0;owned\x07\x1b[2J", 0x07);  // what a hostile drop file might hold
  ScreenWriteAt(3, 1, "blink", 0x8E);
  ConsoleOpen(false);
  std::string out = Drawn();
  EXPECT_NE(out.find("\u2554\u2550\u2557"), std::string::npos);
  EXPECT_NE(out.find("\u2190]0;owned\u2022\u2190[2J"), std::string::npos);
  EXPECT_EQ(out.find("\x1b]0;owned"), std::string::npos);
  EXPECT_NE(out.find("\x1b[91m"), std::string::npos) << "bright red as a colour of its own";
  EXPECT_NE(out.find("\x1b[44m"), std::string::npos);
  EXPECT_TRUE(out.find("\x1b[5m") != std::string::npos || out.find("\x1b[0;5m") != std::string::npos) << "blink";

  // Only what changed goes out, and nothing when nothing did.
  ConsoleFlush();
  EXPECT_EQ(Drawn(), "");
  ScreenPutCell(10, 10, 'Z', 0x07);
  ConsoleFlush();
  std::string change = Drawn();
  EXPECT_NE(change.find('Z'), std::string::npos);
  EXPECT_LT(change.size(), 60u);

  ConsoleWrite("\a\a");
  ConsoleFlush();
  EXPECT_NE(Drawn().find('\a'), std::string::npos) << "the bell rings";
  ScreenShowCursor(false);
  ConsoleFlush();
  EXPECT_NE(Drawn().find("\x1b[?25l"), std::string::npos);

  // Leaving for the shell hands the terminal back; coming back draws everything again.
  ConsoleSuspend();
  std::string left = Drawn();
  EXPECT_NE(left.find("\x1b[?1049l"), std::string::npos);
  EXPECT_NE(left.find("\x1b[?1034h"), std::string::npos) << "the shell gets the Meta mode it had";
  ScreenPutCell(11, 1, 'Q', 0x07);
  ConsoleFlush();
  EXPECT_EQ(Drawn(), "") << "nothing is drawn while the shell has the terminal";
  ConsoleResume();
  std::string again = Drawn();
  EXPECT_NE(again.find("\x1b[?1034l"), std::string::npos);
  EXPECT_NE(again.find("\u2554\u2550\u2557"), std::string::npos);
  EXPECT_NE(again.find('Q'), std::string::npos);
}

TEST_F(ConsoleTest, TerminalKeySequencesBecomeKeys) {
  const KeyEvent up{Key::Up}, home{Key::Home}, end{Key::End};
  auto Char = [](char ch) { return KeyEvent{Key::Char, ch}; };
  struct Case {
    std::string typed;
    std::vector<KeyEvent> keys;
  } cases[] = {
      {"a", {Char('a')}},
      {"\r", {{Key::Enter, '\r'}}},
      {"\n", {{Key::Enter, '\r'}}},
      {"\x7f", {{Key::Backspace, 8}}},
      {"\b", {{Key::Backspace, 8}}},
      {"\x03", {Char(3)}},           // Ctrl-C is only a key in the door
      {std::string(1, '\0'), {}},    // Ctrl-Space
      {"\xc3\xa9", {Char('\x82')}},  // é typed in UTF-8 is code page 437's é
      // A character with no code page 437 form is typed as a caller's is: "?" (euro, check mark);
      // so is one whose form is the picture of a control (the arrow U+2190 is no Esc).
      {"\xe2\x82\xac", {Char('?')}},
      {"\xe2\x9c\x93", {Char('?')}},
      {"\xe2\x86\x90", {Char('?')}},
      {"\x1bOP", {{Key::F1}}},
      {"\x1b[11~", {{Key::F1}}},
      {"\x1b[[A", {{Key::F1}}},
      {"\x1bOQ", {{Key::F2}}},
      {"\x1bOR", {{Key::F3}}},
      {"\x1b[14~", {{Key::F4}}},
      {"\x1b[15~", {{Key::F5}}},
      {"\x1b[17~", {{Key::F6}}},
      {"\x1b[18~", {{Key::F7}}},
      {"\x1b[19~", {{Key::F8}}},
      {"\x1b[20~", {{Key::F9}}},
      {"\x1b[21~", {{Key::F10}}},
      {"\x1b[A", {up}},
      {"\x1bOA", {up}},
      {"\x1b[B", {{Key::Down}}},
      {"\x1bOD", {{Key::Left}}},
      {"\x1b[C", {{Key::Right}}},
      {"\x1b[H", {home}},
      {"\x1bOH", {home}},
      {"\x1b[1~", {home}},
      {"\x1b[F", {end}},
      {"\x1b[4~", {end}},
      {"\x1b[5~", {{Key::PgUp}}},
      {"\x1b[6~", {{Key::PgDn}}},
      {"\x1b[2~", {{Key::Insert}}},
      {"\x1b[3~", {{Key::Delete}}},
      {"\x1bx", {{Key::AltX}}},
      {"\x1bN", {{Key::AltN}}},
      {"\x1bq", {{Key::Alt, 'q'}}},
      {"\x1b"
       "5",
       {}},                                              // Alt with a digit is no key
      {"\xf8", {}},                                      // a byte that is no UTF-8 is dropped
      {"\x1b\r", {{Key::Esc, 27}, {Key::Enter, '\r'}}},  // Esc, then a key that is no letter
      {"\x1b[1;5A", {}},                                 // keys with no event are dropped whole
      {"\x1b[99z", {}},
      {"\x1b[23~", {}},  // F11
      {"\x1b[24~", {}},
      {"ab\x1b[Ac", {Char('a'), Char('b'), up, Char('c')}},
  };
  for (const char* type : {"xterm-256color", "tmux-256color", "screen", "linux", "vt100"}) {
    setenv("TERM", type, 1);
    ConsoleOpen(false);
    ASSERT_TRUE(ConsoleIsOpen()) << type;
    for (const Case& c : cases) EXPECT_EQ(Type(c.typed), c.keys) << type << " typed " << c.typed.substr(1);
    ConsoleRestore();
  }
}

// The mark in a run's own words, drawn again at once when they change while it is on show.
TEST_F(ConsoleTest, TheMarkInTheWordsItWasGiven) {
  ConsoleOpen(false);
  Drawn();
  ConsoleSetDisplayOffMark(" Anzeige aus");
  ConsoleShowPage(false);
  ConsoleFlush();
  EXPECT_NE(Drawn().find("Anzeige aus"), std::string::npos);
  ConsoleSetDisplayOffMark("DISPLAY OFF");
  ConsoleFlush();
  EXPECT_NE(Drawn().find("DISPLAY OFF"), std::string::npos);
  ConsoleSetDisplayOffMark(kConsoleDisplayOffMark);
  ConsoleShowPage(true);
}

// F9 off: the terminal shows a blank screen with the display-off mark and nothing of the page,
// which goes on changing (for the monitors); F9 on: the page as it stands now.
TEST_F(ConsoleTest, WithThePageNotShownTheTerminalShowsOnlyTheMark) {
  ScreenWriteAt(1, 1, "caller's page", 0x07);
  ConsoleOpen(false);
  ASSERT_NE(Drawn().find("caller's page"), std::string::npos);

  ConsoleShowPage(false);
  ScreenWriteAt(2, 1, "written meanwhile", 0x07);
  ConsoleWrite("\a");
  ConsoleFlush();
  std::string off = Drawn();
  EXPECT_NE(off.find("Local display off"), std::string::npos);
  EXPECT_EQ(off.find("meanwhile"), std::string::npos);
  EXPECT_EQ(off.find('\a'), std::string::npos) << "a page not on show rings no bell";
  ScreenWriteAt(3, 1, "more", 0x07);
  ConsoleFlush();
  EXPECT_EQ(Drawn(), "") << "the mark is drawn once";

  ConsoleShowPage(true);
  ConsoleFlush();
  std::string on = Drawn();
  EXPECT_NE(on.find("caller's page"), std::string::npos);
  EXPECT_NE(on.find("written meanwhile"), std::string::npos);
  EXPECT_NE(on.find("more"), std::string::npos);
  EXPECT_EQ(on.find('\a'), std::string::npos);
}

// A terminal that is not the door's controlling one (DOOR_CONSOLE, as here) gets no signal when it
// is resized: the next flush, which every wake of the door runs, finds the new size and draws
// everything again, so nothing the resize wiped (the status rows) stays missing.
TEST_F(ConsoleTest, AResizeWithoutASignalIsNoticedAtTheNextFlush) {
  ScreenWriteAt(24, 1, "status row", 0x70);
  ConsoleOpen(false);
  Drawn();
  for (winsize size : {winsize{30, 100, 0, 0}, winsize{20, 60, 0, 0}, winsize{25, 80, 0, 0}}) {
    ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &size), 0);
    ConsoleFlush();
    const std::string again = Drawn();
    if (size.ws_row >= 24) {
      EXPECT_NE(again.find("status row"), std::string::npos) << size.ws_row;
    } else {
      EXPECT_FALSE(again.empty()) << "drawn again at " << size.ws_row << " rows";
    }
    ConsoleFlush();
    EXPECT_EQ(Drawn(), "") << "once per resize";
  }
}

TEST_F(ConsoleTest, KeysReadAheadKeepTheWaitAwake) {
  ConsoleOpen(false);
  ASSERT_EQ(write(master_, "xyz", 3), 3);
  ASSERT_TRUE(Readable(slave_));
  EXPECT_EQ(KeyboardRead(), (KeyEvent{Key::Char, 'x'}));
  // y and z have left the terminal's descriptor; the poll descriptor must still read ready.
  int fd = KeyboardPollFd();
  ASSERT_GE(fd, 0);
  EXPECT_NE(fd, ConsoleInputFd());
  EXPECT_TRUE(Readable(fd));
  EXPECT_EQ(KeyboardRead(), (KeyEvent{Key::Char, 'y'}));
  EXPECT_EQ(KeyboardRead(), (KeyEvent{Key::Char, 'z'}));
  EXPECT_EQ(KeyboardPollFd(), ConsoleInputFd());
}

// The sysop's terminal closed (its window, the pane DOOR_CONSOLE names): its descriptor reads
// ready for ever with nothing in it, so a wait that still polled it would spin.
TEST_F(ConsoleTest, AHungUpTerminalIsNoLongerPolled) {
  ConsoleOpen(false);
  ASSERT_GE(KeyboardPollFd(), 0);
  Drawn();
  close(master_);
  master_ = -1;
  EXPECT_EQ(KeyboardRead(), std::nullopt);
  EXPECT_EQ(KeyboardPollFd(), -1);
  EXPECT_EQ(ConsoleInputFd(), -1);
  ScreenPutCell(1, 1, 'Z', 0x07);
  ConsoleFlush();    // nothing to draw on: harmless
  ConsoleRestore();  // and the door still leaves cleanly
  EXPECT_FALSE(ConsoleIsOpen());
}

}  // namespace
