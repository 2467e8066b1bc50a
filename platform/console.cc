#include "platform/console.h"

// curses macros alias ordinary names (move, clear, erase, timeout): this is the only file that
// sees them.
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/keyboard.h"
#include "platform/screen.h"

namespace {

// Code page 437 as a PC shows it: code 0 blank, the control range as its pictures.
constexpr char32_t kCp437[256] = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
    U' ', U'!', U'"', U'#', U'$', U'%', U'&', U'\'', U'(', U')', U'*', U'+', U',', U'-', U'.', U'/',
    U'0', U'1', U'2', U'3', U'4', U'5', U'6', U'7', U'8', U'9', U':', U';', U'<', U'=', U'>', U'?',
    U'@', U'A', U'B', U'C', U'D', U'E', U'F', U'G', U'H', U'I', U'J', U'K', U'L', U'M', U'N', U'O',
    U'P', U'Q', U'R', U'S', U'T', U'U', U'V', U'W', U'X', U'Y', U'Z', U'[', U'\\', U']', U'^', U'_',
    U'`', U'a', U'b', U'c', U'd', U'e', U'f', U'g', U'h', U'i', U'j', U'k', U'l', U'm', U'n', U'o',
    U'p', U'q', U'r', U's', U't', U'u', U'v', U'w', U'x', U'y', U'z', U'{', U'|', U'}', U'~', U'\u2302',
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// Without a UTF-8 locale the frames of codes 0xB0-0xDF are drawn with the terminal's line set
// (the terminfo acsc letters); everything else beyond ASCII shows as "?".
constexpr char kLineSetB0[] = "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl00000";
static_assert(sizeof kLineSetB0 == 0xE0 - 0xB0 + 1);

// PC colour numbers run blue-green-red, curses ones red-green-blue.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct KeyMap {
  int curses;
  int termKey;
};
constexpr KeyMap kCursesKeys[] = {
    {KEY_F(1), kTermKeyF1},      {KEY_F(2), kTermKeyF1 + 1},  {KEY_F(3), kTermKeyF1 + 2},
    {KEY_F(4), kTermKeyF1 + 3},  {KEY_F(5), kTermKeyF1 + 4},  {KEY_F(6), kTermKeyF1 + 5},
    {KEY_F(7), kTermKeyF1 + 6},  {KEY_F(8), kTermKeyF1 + 7},  {KEY_F(9), kTermKeyF1 + 8},
    {KEY_F(10), kTermKeyF1 + 9}, {KEY_UP, kTermKeyUp},        {KEY_DOWN, kTermKeyDown},
    {KEY_LEFT, kTermKeyLeft},    {KEY_RIGHT, kTermKeyRight},  {KEY_HOME, kTermKeyHome},
    {KEY_FIND, kTermKeyHome},    {KEY_A1, kTermKeyHome},      {KEY_END, kTermKeyEnd},
    {KEY_SELECT, kTermKeyEnd},   {KEY_C1, kTermKeyEnd},       {KEY_PPAGE, kTermKeyPgUp},
    {KEY_A3, kTermKeyPgUp},      {KEY_NPAGE, kTermKeyPgDn},   {KEY_C3, kTermKeyPgDn},
    {KEY_IC, kTermKeyInsert},    {KEY_DC, kTermKeyDelete},    {KEY_BACKSPACE, kTermKeyBackspace},
    {KEY_ENTER, kTermKeyEnter},
};

// The normal and the application forms of the keys, and the VT and Linux console function
// keys, for terminals whose terminfo entry lacks them or that ignore the keypad mode.
struct Sequence {
  const char* bytes;
  int curses;
};
constexpr Sequence kExtraSequences[] = {
    {"\033[A", KEY_UP},     {"\033OA", KEY_UP},     {"\033[B", KEY_DOWN},    {"\033OB", KEY_DOWN},
    {"\033[C", KEY_RIGHT},  {"\033OC", KEY_RIGHT},  {"\033[D", KEY_LEFT},    {"\033OD", KEY_LEFT},
    {"\033[H", KEY_HOME},   {"\033OH", KEY_HOME},   {"\033[1~", KEY_HOME},   {"\033[7~", KEY_HOME},
    {"\033[F", KEY_END},    {"\033OF", KEY_END},    {"\033[4~", KEY_END},    {"\033[8~", KEY_END},
    {"\033[2~", KEY_IC},    {"\033[3~", KEY_DC},    {"\033[5~", KEY_PPAGE},  {"\033[6~", KEY_NPAGE},
    {"\033OP", KEY_F(1)},   {"\033OQ", KEY_F(2)},   {"\033OR", KEY_F(3)},    {"\033OS", KEY_F(4)},
    {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)},  {"\033[14~", KEY_F(4)},
    {"\033[[A", KEY_F(1)},  {"\033[[B", KEY_F(2)},  {"\033[[C", KEY_F(3)},   {"\033[[D", KEY_F(4)},
    {"\033[[E", KEY_F(5)},  {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)},  {"\033[18~", KEY_F(7)},
    {"\033[19~", KEY_F(8)}, {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)},
};

constexpr int kNoKey = -1;
constexpr int kSkipped = -2;  // a key with no PC form, a resize

struct Console {
  SCREEN* term = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  int fd = -1;
  bool ownFiles = false;  // opened from DOOR_CONSOLE, closed on restore
  bool suspended = false;
  bool savedValid = false;
  termios saved{};
  bool utf8 = false;
  bool colour = false;
  bool bright16 = false;       // the terminal has colours 8-15 of its own
  short pairs[16][8] = {};     // the colour pair of each colour, allocated on first use
  short nextPair = 1;
  ScreenBuffer drawn{};
  bool drawnValid = false;
  uint64_t generation = 0;
  int bells = 0;
  int cursorRow = 0, cursorColumn = 0;
  int cursorShown = -1;
  int pendingKey = kNoKey;
  bool hungUp = false;  // the terminal went away: nothing more is drawn on it or read from it
};

Console console;

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

// The glyphs need a UTF-8 character type. An unset locale (plain ASCII) is taken as UTF-8, as
// every terminal of today is; a locale the sysop chose is kept.
void ChooseLocale() {
  std::setlocale(LC_CTYPE, "");
  if (!LocaleIsUtf8() && std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0)
    std::setlocale(LC_CTYPE, "C.UTF-8");
  console.utf8 = LocaleIsUtf8();
}

short PairFor(short foreground, short background) {
  short& pair = console.pairs[foreground][background];
  if (pair == 0 && console.nextPair < COLOR_PAIRS) {
    init_pair(console.nextPair, foreground, background);
    pair = console.nextPair++;
  }
  return pair;
}

void CellStyle(uint8_t attr, attr_t& style, short& pair) {
  int foreground = attr & 15, background = (attr >> 4) & 7;
  style = (attr & 0x80) ? A_BLINK : A_NORMAL;
  pair = 0;
  if (!console.colour) {
    if (foreground >= 8) style |= A_BOLD;
    if (background != 0) style |= A_REVERSE;
    return;
  }
  short curses = kPcToCurses[foreground & 7];
  if (foreground >= 8) {
    if (console.bright16)
      curses = static_cast<short>(curses + 8);
    else
      style |= A_BOLD;
  }
  pair = PairFor(curses, kPcToCurses[background]);
}

void DrawCell(int row, int column, uint16_t cell) {
  if (row >= LINES || column >= COLS) return;
  attr_t style;
  short pair;
  CellStyle(static_cast<uint8_t>(cell >> 8), style, pair);
  uint8_t code = cell & 0xFF;
  if (console.utf8) {
    wchar_t text[2] = {static_cast<wchar_t>(kCp437[code]), 0};
    cchar_t glyph;
    setcchar(&glyph, text, style, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &glyph);
    return;
  }
  chtype glyph = '?';
  char32_t unicode = kCp437[code];
  if (unicode >= 0x20 && unicode < 0x7F)
    glyph = static_cast<chtype>(unicode);
  else if (code >= 0xB0 && code < 0xE0)
    glyph = NCURSES_ACS(kLineSetB0[code - 0xB0]);
  mvwaddch(stdscr, row, column, glyph | style | COLOR_PAIR(pair));
}

// A terminal mode switch by its terminfo name, when the terminal has it: no padding to expand.
void SendMode(const char* name) {
  const char* mode = tigetstr(name);
  if (!mode || mode == reinterpret_cast<char*>(-1)) return;
  std::fputs(mode, console.out);
  fflush(console.out);
}

void StartCurses() {
  raw();  // Ctrl-C and Ctrl-Z are keys here; the door's own signals stay the board's
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  if (!std::getenv("ESCDELAY")) set_escdelay(40);  // long enough for a sequence over a network
  for (const Sequence& s : kExtraSequences)
    if (key_defined(s.bytes) == 0) define_key(s.bytes, s.curses);
  // Ask a terminal that can either way (xterm) to send Alt as Esc and the key, which stays
  // apart from the letters of a UTF-8 keyboard.
  SendMode("rmm");
  console.colour = has_colors() && start_color() == OK;
  console.bright16 = console.colour && COLORS >= 16;
}

bool OpenOn(FILE* out, FILE* in) {
  int fd = fileno(in);
  console.savedValid = tcgetattr(fd, &console.saved) == 0;
  const char* type = std::getenv("TERM");
  SCREEN* term = newterm(type && *type ? type : "xterm", out, in);
  if (!term) term = newterm("xterm", out, in);  // a type this machine has no entry for
  if (!term) return false;
  console.term = term;
  console.out = out;
  console.in = in;
  console.fd = fd;
  set_term(term);
  StartCurses();
  return true;
}

int FromCurses(int result, wint_t ch) {
  if (result == ERR) return kNoKey;
  if (result == KEY_CODE_YES) {
    if (ch == KEY_RESIZE) {  // the library has the new size; draw everything again
      console.drawnValid = false;
      ConsoleFlush();
      return kSkipped;
    }
    for (const KeyMap& k : kCursesKeys)
      if (k.curses == static_cast<int>(ch)) return k.termKey;
    return kSkipped;
  }
  if (ch < 0x80) return static_cast<int>(ch);
  // Without UTF-8 a byte with the high bit is a Meta key that sets it; in UTF-8 it is a letter.
  if (!console.utf8 && ch <= 0xFF) return kTermKeyMeta + static_cast<int>(ch);
  int code = ConsoleCodeOfGlyph(static_cast<char32_t>(ch));
  return code >= 0 ? code : kSkipped;
}

// A closed terminal reads ready for ever with nothing in it; a wait that kept polling it would
// spin, so the door goes on without it, as with no sysop terminal at all.
bool TerminalHungUp() {
  pollfd p{console.fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int ReadCurses() {
  wint_t ch = 0;
  int result = wget_wch(stdscr, &ch);
  return FromCurses(result, ch);
}

}  // namespace

char32_t ConsoleGlyph(uint8_t code) { return kCp437[code]; }

int ConsoleCodeOfGlyph(char32_t glyph) {
  for (int code = 1; code < 256; ++code)
    if (kCp437[code] == glyph) return code;
  return -1;
}

void ConsoleOpen(bool stdioCarriesCaller) {
  if (console.term) return;
  static bool backstop = false;
  if (!backstop) {
    std::atexit(ConsoleRestore);
    backstop = true;
  }
  const char* setting = std::getenv("DOOR_CONSOLE");
  std::string where = setting ? setting : "";
  if (where == "none") return;
  if (!where.empty()) {
    int fd = open(where.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    int outFd = isatty(fd) ? dup(fd) : -1;
    FILE* in = outFd >= 0 ? fdopen(fd, "r") : nullptr;
    FILE* out = in ? fdopen(outFd, "w") : nullptr;
    if (!out) {
      if (in)
        fclose(in);
      else
        close(fd);
      if (outFd >= 0) close(outFd);
      return;
    }
    ChooseLocale();
    if (!OpenOn(out, in)) {
      fclose(out);
      fclose(in);
      return;
    }
    console.ownFiles = true;
  } else {
    if (stdioCarriesCaller || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
    ChooseLocale();
    OpenOn(stdout, stdin);
  }
  ConsoleFlush();
}

bool ConsoleIsOpen() { return console.term != nullptr; }

void ConsoleFlush() {
  if (!console.term || console.suspended || console.hungUp) return;
  const uint64_t generation = ScreenGeneration();
  const int bells = ScreenBellCount();
  if (console.drawnValid && generation == console.generation && bells == console.bells) return;
  set_term(console.term);
  if (!console.drawnValid) clearok(curscr, TRUE);
  ScreenBuffer page;
  ScreenCopyPage(page);
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i)
    if (!console.drawnValid || page[i] != console.drawn[i]) DrawCell(i / kScreenColumns, i % kScreenColumns, page[i]);
  console.drawn = page;
  console.drawnValid = true;
  int shown = ScreenCursorVisible() ? 1 : 0;
  if (shown != console.cursorShown) {
    curs_set(shown);
    console.cursorShown = shown;
  }
  int row = ScreenCursorRow() - 1, column = ScreenCursorColumn() - 1;
  wmove(stdscr, row < LINES ? row : LINES - 1, column < COLS ? column : COLS - 1);
  wnoutrefresh(stdscr);
  doupdate();
  if (bells > console.bells) beep();  // one ring for however many BELs came since the last draw
  console.generation = generation;
  console.bells = bells;
}

void ConsoleRestore() {
  if (!console.term) return;
  set_term(console.term);
  // The last screen stays in view on a terminal without an alternate screen.
  ConsoleFlush();
  if (!console.suspended) {
    SendMode("smm");  // the Meta mode of the terminal's own default, which the door changed
    endwin();
  }
  delscreen(console.term);
  if (console.savedValid) tcsetattr(console.fd, TCSADRAIN, &console.saved);
  if (console.ownFiles) {
    fclose(console.out);
    fclose(console.in);
  }
  console = Console{};
}

void ConsoleSuspend() {
  if (!console.term || console.suspended) return;
  set_term(console.term);
  def_prog_mode();
  SendMode("smm");
  endwin();
  console.suspended = true;
}

void ConsoleResume() {
  if (!console.term || !console.suspended) return;
  set_term(console.term);
  reset_prog_mode();
  SendMode("rmm");
  console.suspended = false;
  console.drawnValid = false;
  console.cursorShown = -1;
  ConsoleFlush();
}

int ConsoleInputFd() { return console.term && !console.hungUp ? console.fd : -1; }

// Esc and a character together are Alt with that character; Esc alone is told apart by the
// library's escape delay. The rest of a sequence the terminal library did not know is dropped.
int ConsoleReadKey() {
  if (!console.term || console.suspended || console.hungUp) return kNoKey;
  set_term(console.term);
  int key = console.pendingKey;
  console.pendingKey = kNoKey;
  while (key == kNoKey || key == kSkipped) {
    key = ReadCurses();
    if (key == kNoKey) {
      console.hungUp = TerminalHungUp();
      return kNoKey;
    }
  }
  if (key != 27) return key;
  int next = ReadCurses();
  if (next == '[') {
    do next = ReadCurses();
    while (next >= 0x20 && next <= 0x3F);
    if (next == 27 || next >= 0x100) console.pendingKey = next;
    return ConsoleReadKey();
  }
  if (next == 'O') {
    int final = ReadCurses();
    if (final >= 0x40 && final <= 0x7E) return ConsoleReadKey();
    console.pendingKey = final;
    return kTermKeyAlt + 'O';
  }
  if (next > 0x20 && next < 0x7F) return kTermKeyAlt + next;
  console.pendingKey = next;
  return 27;
}
