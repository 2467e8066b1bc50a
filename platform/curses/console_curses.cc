// The console's back end: every call into the terminal library (ncursesw) is here, built as the
// module doorkit-console.so that the front (platform/console.cc) loads when a console is drawn.
// curses macros alias ordinary names (move, clear, erase, timeout): this is the only file that
// sees them.
#include <curses.h>
#include <langinfo.h>
#include <strings.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/console_backend.h"
#include "platform/keyboard.h"

namespace {

// Without a UTF-8 locale the frames of codes 0xB0-0xDF are drawn with the terminal's line set
// (the terminfo acsc letters); everything else beyond ASCII shows as "?".
constexpr char kLineSetB0[] = "aaaxuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl00000";
static_assert(sizeof kLineSetB0 == 0xE0 - 0xB0 + 1);

// PC colour numbers run blue-green-red, curses ones red-green-blue.
constexpr short kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                  COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct KeyMap {
  int curses;
  KeyEvent key;
};
constexpr KeyMap kCursesKeys[] = {
    {KEY_F(1), {Key::F1}},           {KEY_F(2), {Key::F2}},     {KEY_F(3), {Key::F3}},
    {KEY_F(4), {Key::F4}},           {KEY_F(5), {Key::F5}},     {KEY_F(6), {Key::F6}},
    {KEY_F(7), {Key::F7}},           {KEY_F(8), {Key::F8}},     {KEY_F(9), {Key::F9}},
    {KEY_F(10), {Key::F10}},         {KEY_UP, {Key::Up}},       {KEY_DOWN, {Key::Down}},
    {KEY_LEFT, {Key::Left}},         {KEY_RIGHT, {Key::Right}}, {KEY_HOME, {Key::Home}},
    {KEY_FIND, {Key::Home}},         {KEY_A1, {Key::Home}},     {KEY_END, {Key::End}},
    {KEY_SELECT, {Key::End}},        {KEY_C1, {Key::End}},      {KEY_PPAGE, {Key::PgUp}},
    {KEY_A3, {Key::PgUp}},           {KEY_NPAGE, {Key::PgDn}},  {KEY_C3, {Key::PgDn}},
    {KEY_IC, {Key::Insert}},         {KEY_DC, {Key::Delete}},   {KEY_BACKSPACE, {Key::Backspace, 8}},
    {KEY_ENTER, {Key::Enter, '\r'}},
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

constexpr int kMaxCells = 80 * 25;

// Plain data only: the front's restore may run from an exit handler after this module's own
// static objects would have been destroyed.
struct Terminal {
  SCREEN* term = nullptr;
  FILE* out = nullptr;
  const char32_t* glyphs = nullptr;
  bool utf8 = false;
  bool colour = false;
  bool bright16 = false;    // the terminal has colours 8-15 of its own
  short pairs[16][8] = {};  // the colour pair of each colour, allocated on first use
  short nextPair = 1;
  uint16_t drawn[kMaxCells] = {};
  int cursorShown = -1;
};
static_assert(std::is_trivially_destructible_v<Terminal>);

Terminal terminal;

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "utf8") == 0);
}

// The glyphs need a UTF-8 character type. An unset locale (plain ASCII) is taken as UTF-8, as
// every terminal of today is; a locale the sysop chose is kept.
void ChooseLocale() {
  std::setlocale(LC_CTYPE, "");
  if (!LocaleIsUtf8() && std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  terminal.utf8 = LocaleIsUtf8();
}

short PairFor(short foreground, short background) {
  short& pair = terminal.pairs[foreground][background];
  if (pair == 0 && terminal.nextPair < COLOR_PAIRS) {
    init_pair(terminal.nextPair, foreground, background);
    pair = terminal.nextPair++;
  }
  return pair;
}

void CellStyle(uint8_t attr, attr_t& style, short& pair) {
  int foreground = attr & 15, background = (attr >> 4) & 7;
  style = (attr & 0x80) ? A_BLINK : A_NORMAL;
  pair = 0;
  if (!terminal.colour) {
    if (foreground >= 8) style |= A_BOLD;
    if (background != 0) style |= A_REVERSE;
    return;
  }
  short curses = kPcToCurses[foreground & 7];
  if (foreground >= 8) {
    if (terminal.bright16) curses = static_cast<short>(curses + 8);
    else style |= A_BOLD;
  }
  pair = PairFor(curses, kPcToCurses[background]);
}

void DrawCell(int row, int column, uint16_t cell) {
  if (row >= LINES || column >= COLS) return;
  attr_t style;
  short pair;
  CellStyle(static_cast<uint8_t>(cell >> 8), style, pair);
  uint8_t code = cell & 0xFF;
  char32_t unicode = terminal.glyphs[code];
  if (terminal.utf8) {
    wchar_t text[2] = {static_cast<wchar_t>(unicode), 0};
    cchar_t glyph;
    setcchar(&glyph, text, style, pair, nullptr);
    mvwadd_wch(stdscr, row, column, &glyph);
    return;
  }
  chtype glyph = '?';
  if (unicode >= 0x20 && unicode < 0x7F) glyph = static_cast<chtype>(unicode);
  else if (code >= 0xB0 && code < 0xE0) glyph = NCURSES_ACS(kLineSetB0[code - 0xB0]);
  mvwaddch(stdscr, row, column, glyph | style | COLOR_PAIR(pair));
}

// A terminal mode switch by its terminfo name, when the terminal has it: no padding to expand.
void SendMode(const char* name) {
  const char* mode = tigetstr(name);
  if (!mode || mode == reinterpret_cast<char*>(-1)) return;
  std::fputs(mode, terminal.out);
  fflush(terminal.out);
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
  terminal.colour = has_colors() && start_color() == OK;
  terminal.bright16 = terminal.colour && COLORS >= 16;
}

bool Open(FILE* out, FILE* in, const char32_t* glyphs) {
  terminal = Terminal{};
  ChooseLocale();
  const char* type = std::getenv("TERM");
  SCREEN* term = newterm(type && *type ? type : "xterm", out, in);
  if (!term) term = newterm("xterm", out, in);  // a type this machine has no entry for
  if (!term) return false;
  terminal.term = term;
  terminal.out = out;
  terminal.glyphs = glyphs;
  set_term(term);
  StartCurses();
  return true;
}

void Draw(const ConsoleFrame& frame) {
  if (!terminal.term) return;
  set_term(terminal.term);
  if (frame.full) clearok(curscr, TRUE);
  const int cells = frame.rows * frame.columns;
  for (int i = 0; i < cells && i < kMaxCells; ++i)
    if (frame.full || frame.cells[i] != terminal.drawn[i]) {
      DrawCell(i / frame.columns, i % frame.columns, frame.cells[i]);
      terminal.drawn[i] = frame.cells[i];
    }
  if (frame.full) terminal.cursorShown = -1;
  int shown = frame.cursorVisible ? 1 : 0;
  if (shown != terminal.cursorShown) {
    curs_set(shown);
    terminal.cursorShown = shown;
  }
  int row = frame.cursorRow, column = frame.cursorColumn;
  wmove(stdscr, row < LINES ? row : LINES - 1, column < COLS ? column : COLS - 1);
  wnoutrefresh(stdscr);
  doupdate();
  if (frame.ring) beep();
}

void Close(bool suspended) {
  if (!terminal.term) return;
  set_term(terminal.term);
  if (!suspended) {
    SendMode("smm");  // the Meta mode of the terminal's own default, which the door changed
    endwin();
  }
  delscreen(terminal.term);
  terminal = Terminal{};
}

void Suspend() {
  if (!terminal.term) return;
  set_term(terminal.term);
  def_prog_mode();
  SendMode("smm");
  endwin();
}

void Resume() {
  if (!terminal.term) return;
  set_term(terminal.term);
  reset_prog_mode();
  SendMode("rmm");
}

ConsoleInput Read() {
  if (!terminal.term) return {ConsoleInput::kNone};
  set_term(terminal.term);
  wint_t ch = 0;
  int result = wget_wch(stdscr, &ch);
  if (result == ERR) return {ConsoleInput::kNone};
  if (result == KEY_CODE_YES) {
    if (ch == KEY_RESIZE) return {ConsoleInput::kResized};  // the library has the new size
    for (const KeyMap& k : kCursesKeys)
      if (k.curses == static_cast<int>(ch)) return {ConsoleInput::kNamed, 0, k.key};
    return {ConsoleInput::kSkipped};
  }
  if (ch < 0x80) return {ConsoleInput::kCode, static_cast<int32_t>(ch)};
  // Without UTF-8 a byte with the high bit is a Meta key that sets it; in UTF-8 it is a letter.
  if (!terminal.utf8 && ch <= 0xFF) return {ConsoleInput::kMeta, static_cast<int32_t>(ch)};
  return {ConsoleInput::kGlyph, static_cast<int32_t>(ch)};
}

void Resize(int rows, int columns) {
  if (!terminal.term) return;
  set_term(terminal.term);
  resize_term(rows, columns);
}

constexpr ConsoleBackend kBackend = {
    kConsoleBackendVersion, sizeof(ConsoleBackend), Open, Draw, Close, Suspend, Resume, Read, Resize};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ConsoleBackend* DoorKitConsoleBackend() { return &kBackend; }
