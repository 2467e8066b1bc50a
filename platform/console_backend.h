#pragma once
// The seam between the console's front (console.cc, which never touches the terminal library)
// and its back end, the module doorkit-console.so (platform/curses/), which holds every curses
// call. The front loads the module only when a console is to be drawn, so a headless run never
// maps the terminal library nor pays for starting it.
//
// The module exports one C function, kConsoleBackendEntry, returning its table. Front and module
// are built together from one tree; the version and the table's size guard against a module left
// from another build. The module needs nothing from the executable: what it draws and the glyphs
// it draws with are handed to it.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/keyboard.h"

inline constexpr int kConsoleBackendVersion = 2;
inline constexpr char kConsoleBackendEntry[] = "DoorKitConsoleBackend";

// One read of the terminal: nothing waiting; something that is no key (a key the table lacks);
// the terminal's new size (everything must be drawn again); a character code 0-127; a raw byte
// 0x80-0xFF from a terminal whose Meta key sets the high bit; a character beyond ASCII as its
// Unicode code point (the front finds its code page 437 code); or a named key.
struct ConsoleInput {
  enum Kind : int32_t { kNone, kSkipped, kResized, kCode, kMeta, kGlyph, kNamed } kind = kNone;
  int32_t code = 0;  // kCode, kMeta: the byte; kGlyph: the code point
  KeyEvent named{};  // kNamed
};

struct ConsoleFrame {
  const uint16_t* cells = nullptr;  // rows x columns, attribute << 8 | code page 437 code
  int rows = 0, columns = 0;
  bool full = false;                    // draw every cell (first draw, after a resize or a resume), not only changes
  int cursorRow = 0, cursorColumn = 0;  // 0-based
  bool cursorVisible = true;
  bool ring = false;  // one bell for however many came since the last frame
};

struct ConsoleBackend {
  int version;
  size_t size;  // sizeof(ConsoleBackend) as the module was built
  // Takes the terminal on out/in (the front keeps owning the files). glyphs: the 256 code page
  // 437 characters to draw cells with. false: no terminal could be started on them.
  bool (*open)(FILE* out, FILE* in, const char32_t* glyphs);
  void (*draw)(const ConsoleFrame& frame);
  // Ends the terminal library's hold (suspended: it was already handed back for a child).
  void (*close)(bool suspended);
  void (*suspend)();
  void (*resume)();
  ConsoleInput (*read)();
  // The terminal is now rows x columns (found by the front: a terminal other than the controlling
  // one sends no signal when resized); the next draw is a full one.
  void (*resize)(int rows, int columns);
};

using ConsoleBackendEntry = const ConsoleBackend* (*)();
