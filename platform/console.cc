#include "platform/console.h"

// The front of the console: whether one is drawn and where, the key decoding, the terminal's
// saved settings. The terminal library lives in the module (console_backend.h), loaded here the
// first time a console is opened.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "platform/console_backend.h"
#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/monitor_server.h"
#include "platform/screen.h"

#ifndef DOOR_CONSOLE_MODULE_DIR
#define DOOR_CONSOLE_MODULE_DIR "../lib/doorkit"
#endif

namespace {

bool IsCode(const ConsoleInput& in, int low, int high) {
  return in.kind == ConsoleInput::kCode && in.code >= low && in.code <= high;
}

struct Console {
  bool open = false;
  FILE* out = nullptr;
  FILE* in = nullptr;
  int fd = -1;
  bool ownFiles = false;  // opened from DOOR_CONSOLE, closed on restore
  bool suspended = false;
  bool savedValid = false;
  termios saved{};
  bool drawnValid = false;  // the terminal shows the last frame; false: draw every cell next
  uint64_t generation = 0;
  int bells = 0;
  ConsoleInput pendingKey;    // read past the end of an Esc form; the next read starts with it
  bool hungUp = false;        // the terminal went away: nothing more is drawn on it or read from it
  int rows = 0, columns = 0;  // the terminal's size when last looked at (0: unknown)
  bool showingOff = false;    // the terminal shows the display-off frame, not the page
};

Console console;
static_assert(std::is_trivially_destructible_v<Console>);

// F9's setting: kept apart from the terminal's state, so that it holds across an open and a restore.
bool pageShown = true;

// What the terminal shows while the page is not drawn: the text area blank, the sysop's two rows
// in the bar colour, the first of them saying why in the mark's words (a copy: the run's texts
// may change after they were handed over).
struct OffMark {
  char words[kScreenColumns] = {};
  size_t length = 0;
};
constexpr OffMark MarkOf(std::string_view words) {
  OffMark mark;
  mark.length = std::min<size_t>(words.size(), kScreenColumns);
  for (size_t i = 0; i < mark.length; ++i) mark.words[i] = words[i];
  return mark;
}
OffMark offMark = MarkOf(kConsoleDisplayOffMark);
constexpr uint16_t kBlankCell = 0x0720;  // light grey on black
constexpr uint16_t kBarCell = 0x7020;    // black on light grey

// ---- The module ----

void NoticeOnStderr(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

// Plain data, so that it needs no initialiser at start-up (every run pays for those) and
// outlives the exit backstop.
struct Module {
  const std::string* chosen = nullptr;     // ConsoleUseModule's path; none: the paths beside the executable
  const std::string* kitFolder = nullptr;  // ConsoleAddModuleFolder's: the installed kit's module folder
  bool tried = false;                      // loaded or failed once: a failure is noticed once, not at every open
  const ConsoleBackend* backend = nullptr;
  void (*log)(std::string_view) = NoticeOnStderr;
};

Module module;
static_assert(std::is_trivially_destructible_v<Module>);

std::string Executable() {
  char path[4096];
  const ssize_t got = readlink("/proc/self/exe", path, sizeof path - 1);
  return got > 0 ? std::string(path, static_cast<size_t>(got)) : std::string();
}

// The module's table from the first path that loads, or nullptr with why in reason.
const ConsoleBackend* LoadFrom(const std::vector<std::string>& paths, std::string& reason) {
  for (const std::string& path : paths) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      // A file that is not there is the next path's turn; one that fails to load is told.
      if (access(path.c_str(), F_OK) != 0) {
        if (reason.empty()) reason = path + " not found";
        continue;
      }
      reason = why ? why : path + " does not load";
      return nullptr;
    }
    auto entry = reinterpret_cast<ConsoleBackendEntry>(dlsym(handle, kConsoleBackendEntry));
    const ConsoleBackend* backend = entry ? entry() : nullptr;
    if (!backend || backend->version != kConsoleBackendVersion || backend->size != sizeof(ConsoleBackend)) {
      reason = path + " is not this door's console module";
      dlclose(handle);
      return nullptr;
    }
    return backend;  // kept loaded for the rest of the run: the exit backstop may still draw
  }
  return nullptr;
}

const ConsoleBackend* Backend() {
  if (module.tried) return module.backend;
  module.tried = true;
  std::string reason;
  const std::vector<std::string> paths =
      module.chosen ? std::vector<std::string>{*module.chosen} : ConsoleModulePaths(Executable());
  module.backend = LoadFrom(paths, reason);
  if (!module.backend) module.log("Sysop console not drawn: " + reason);
  return module.backend;
}

// ---- The terminal ----

// The terminal's size now; true when it differs from the size last seen. A terminal that is not
// the door's controlling one sends no signal when it is resized, so the size is looked at on
// every flush (one ioctl), which the wait runs at each wake.
bool SizeChanged() {
  winsize size{};
  if (ioctl(console.fd, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return false;
  if (size.ws_row == console.rows && size.ws_col == console.columns) return false;
  const bool known = console.rows != 0;
  console.rows = size.ws_row;
  console.columns = size.ws_col;
  return known;
}

bool OpenOn(FILE* out, FILE* in) {
  const ConsoleBackend* backend = Backend();
  if (!backend) return false;
  const int fd = fileno(in);
  termios saved{};
  const bool savedValid = tcgetattr(fd, &saved) == 0;
  if (!backend->open(out, in, Cp437Glyphs())) return false;
  console.open = true;
  console.out = out;
  console.in = in;
  console.fd = fd;
  console.saved = saved;
  console.savedValid = savedValid;
  SizeChanged();                 // the size the library started with
  static bool backstop = false;  // registered after the module loaded, so it runs before the module unloads
  if (!backstop) {
    std::atexit(ConsoleRestore);
    backstop = true;
  }
  return true;
}

void Draw(const uint16_t* cells, int cursorRow, int cursorColumn, bool cursorVisible, bool ring) {
  ConsoleFrame frame;
  frame.cells = cells;
  frame.rows = kScreenRows;
  frame.columns = kScreenColumns;
  frame.full = !console.drawnValid;
  frame.cursorRow = cursorRow;
  frame.cursorColumn = cursorColumn;
  frame.cursorVisible = cursorVisible;
  frame.ring = ring;
  module.backend->draw(frame);
  console.drawnValid = true;
}

void DrawDisplayOff() {
  ScreenBuffer cells;
  cells.fill(kBlankCell);
  std::fill(cells.begin() + (kScreenRows - 2) * kScreenColumns, cells.end(), kBarCell);
  uint16_t* mark = cells.data() + (kScreenRows - 2) * kScreenColumns;
  for (size_t i = 0; i < offMark.length; ++i)
    mark[i] = static_cast<uint16_t>((kBarCell & 0xFF00) | static_cast<uint8_t>(offMark.words[i]));
  Draw(cells.data(), 0, 0, false, false);
  console.showingOff = true;
}

// A closed terminal reads ready for ever with nothing in it; a wait that kept polling it would
// spin, so the door goes on without it, as with no sysop terminal at all.
bool TerminalHungUp() {
  pollfd p{console.fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// One read from the module, with a resize drawn at once and a glyph turned into its code.
ConsoleInput ReadInput() {
  ConsoleInput in = module.backend->read();
  if (in.kind == ConsoleInput::kResized) {
    SizeChanged();  // the library has resized itself; the next flush need not do it again
    console.drawnValid = false;
    ConsoleFlush();
    return {ConsoleInput::kSkipped};
  }
  // A character beyond ASCII is typed as a caller's is: its code page 437 code, or '?'.
  if (in.kind == ConsoleInput::kGlyph)
    return {ConsoleInput::kCode, static_cast<uint8_t>(Cp437OfTyped(static_cast<char32_t>(in.code)))};
  return in;
}

std::optional<KeyEvent> EventOf(const ConsoleInput& in) {
  if (in.kind == ConsoleInput::kNamed) return in.named;
  if (in.kind == ConsoleInput::kMeta) return ConsoleAltKeyOf(in.code & 0x7F);
  if (in.kind == ConsoleInput::kCode) return ConsoleKeyOfCode(in.code);
  return std::nullopt;
}

}  // namespace

std::vector<std::string> ConsoleModulePaths(std::string_view executable) {
  const size_t slash = executable.rfind('/');
  const std::string folder(slash == std::string_view::npos ? std::string_view(".") : executable.substr(0, slash + 1));
  const std::string installed = DOOR_CONSOLE_MODULE_DIR;
  std::vector<std::string> paths;
  if (!installed.empty() && installed.front() == '/') paths.push_back(installed + "/" + kConsoleModuleName);
  else paths.push_back(folder + (folder.back() == '/' ? "" : "/") + installed + "/" + kConsoleModuleName);
  if (module.kitFolder) paths.push_back(*module.kitFolder + "/" + kConsoleModuleName);
  paths.push_back(folder + (folder.back() == '/' ? "" : "/") + kConsoleModuleName);
  return paths;
}

void ConsoleAddModuleFolder(std::string folder) {
  static std::string kit;  // set once by a door's main: its initialiser runs at that call
  kit = std::move(folder);
  module.kitFolder = kit.empty() ? nullptr : &kit;
}

void ConsoleSetNoticeLog(void (*log)(std::string_view text)) { module.log = log ? log : NoticeOnStderr; }

void ConsoleUseModule(std::string path) {
  static std::string chosen;  // tests only: its initialiser runs at the first call, not at start-up
  chosen = std::move(path);
  module.chosen = chosen.empty() ? nullptr : &chosen;
  module.tried = false;
  module.backend = nullptr;
}

char32_t ConsoleGlyph(uint8_t code) { return Cp437ToUnicode(code); }

int ConsoleCodeOfGlyph(char32_t glyph) {
  for (int code = 1; code < 256; ++code)
    if (Cp437ToUnicode(static_cast<uint8_t>(code)) == glyph) return code;
  return -1;
}

void ConsoleOpen(bool stdioCarriesCaller) {
  if (console.open) return;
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
      if (in) fclose(in);
      else close(fd);
      if (outFd >= 0) close(outFd);
      return;
    }
    if (!OpenOn(out, in)) {
      fclose(out);
      fclose(in);
      return;
    }
    console.ownFiles = true;
  } else {
    if (stdioCarriesCaller || !isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return;
    if (!OpenOn(stdout, stdin)) return;
  }
  ConsoleFlush();
}

bool ConsoleIsOpen() { return console.open; }

void ConsoleFlush() {
  MonitorPublish();  // with no console drawn the monitors are the only view
  if (!console.open || console.suspended || console.hungUp) return;
  if (SizeChanged()) {
    module.backend->resize(console.rows, console.columns);
    console.drawnValid = false;
  }
  const uint64_t generation = ScreenGeneration();
  const int bells = ScreenBellCount();
  if (!pageShown) {
    // The page is still kept (the monitors show it and F9 brings it back); only this terminal
    // stops showing it, and rings none of its bells.
    console.bells = bells;
    if (!console.drawnValid || !console.showingOff) DrawDisplayOff();
    return;
  }
  if (console.drawnValid && !console.showingOff && generation == console.generation && bells == console.bells) return;
  ScreenBuffer page;
  ScreenCopyPage(page);
  Draw(page.data(), ScreenCursorRow() - 1, ScreenCursorColumn() - 1, ScreenCursorVisible(), bells > console.bells);
  console.showingOff = false;
  console.generation = generation;
  console.bells = bells;
}

void ConsoleShowPage(bool shown) { pageShown = shown; }

void ConsoleSetDisplayOffMark(std::string_view words) {
  const OffMark mark = MarkOf(words);
  if (std::string_view(mark.words, mark.length) == ConsoleDisplayOffMark()) return;
  offMark = mark;
  if (console.showingOff) console.drawnValid = false;  // the mark on show is drawn again in its new words
}

std::string_view ConsoleDisplayOffMark() { return {offMark.words, offMark.length}; }
bool ConsoleShowsPage() { return pageShown; }

// Safe more than once and from any way out (the error trap, main's catch, the exit backstop):
// the state is cleared before the terminal is handed back, so a second call finds nothing.
void ConsoleRestore() {
  if (!console.open) return;
  ConsoleFlush();  // the last screen stays in view on a terminal without an alternate screen
  const Console was = console;
  console = Console{};
  module.backend->close(was.suspended);
  if (was.savedValid) tcsetattr(was.fd, TCSADRAIN, &was.saved);
  if (was.ownFiles) {
    fclose(was.out);
    fclose(was.in);
  }
}

void ConsoleSuspend() {
  if (!console.open || console.suspended) return;
  module.backend->suspend();
  console.suspended = true;
}

void ConsoleResume() {
  if (!console.open || !console.suspended) return;
  module.backend->resume();
  console.suspended = false;
  console.drawnValid = false;
  ConsoleFlush();
}

int ConsoleInputFd() { return console.open && !console.hungUp ? console.fd : -1; }

std::optional<KeyEvent> ConsoleKeyOfCode(int code) {
  if (code == 8 || code == 127) return KeyEvent{Key::Backspace, 8};
  if (code == 13 || code == 10) return KeyEvent{Key::Enter, '\r'};
  if (code == 27) return KeyEvent{Key::Esc, 27};
  // NUL (Ctrl-Space) is left out: a line the door reads never holds one.
  if (code > 0 && code < 256) return KeyEvent{Key::Char, static_cast<char>(code)};
  return std::nullopt;
}

std::optional<KeyEvent> ConsoleAltKeyOf(int ch) {
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  if (ch == 'x') return KeyEvent{Key::AltX};
  if (ch == 'n') return KeyEvent{Key::AltN};
  if (ch >= 'a' && ch <= 'z') return KeyEvent{Key::Alt, static_cast<char>(ch)};
  return std::nullopt;
}

// Esc and a character together are Alt with that character; Esc alone is told apart by the
// library's escape delay. The rest of a sequence the terminal library did not know is dropped,
// and so is a key that is no event; the loop goes on to the next.
std::optional<KeyEvent> ConsoleReadKey() {
  if (!console.open || console.suspended || console.hungUp) return std::nullopt;
  for (;;) {
    ConsoleInput key = console.pendingKey;
    console.pendingKey = ConsoleInput{};
    while (key.kind == ConsoleInput::kNone || key.kind == ConsoleInput::kSkipped) {
      key = ReadInput();
      if (key.kind == ConsoleInput::kNone) {
        console.hungUp = TerminalHungUp();
        return std::nullopt;
      }
    }
    if (!IsCode(key, 27, 27)) {
      if (std::optional<KeyEvent> event = EventOf(key)) return event;
      continue;
    }
    ConsoleInput next = ReadInput();
    if (IsCode(next, '[', '[')) {  // a control sequence (ECMA-48 CSI) the library did not know
      do next = ReadInput();
      while (IsCode(next, 0x20, 0x3F));
      if (IsCode(next, 27, 27) || next.kind == ConsoleInput::kNamed || next.kind == ConsoleInput::kMeta)
        console.pendingKey = next;
      continue;
    }
    if (IsCode(next, 'O', 'O')) {  // SS3 and its final byte
      ConsoleInput final = ReadInput();
      if (IsCode(final, 0x40, 0x7E)) continue;
      console.pendingKey = final;
      return ConsoleAltKeyOf('O');
    }
    if (IsCode(next, 0x21, 0x7E)) {
      if (std::optional<KeyEvent> event = ConsoleAltKeyOf(next.code)) return event;
      continue;
    }
    console.pendingKey = next;
    return ConsoleKeyOfCode(27);
  }
}
