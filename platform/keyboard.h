#pragma once
// The sysop's keys as events: a key and, for a character, its code page 437 code. The real
// keyboard reads the sysop's terminal (console.h decodes its key sequences with terminfo) and
// holds back what it read ahead.
#include <optional>

enum class Key {
  Char,
  Enter,
  Backspace,
  Esc,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PgUp,
  PgDn,
  Insert,
  Delete,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  AltX,
  AltN,
  Alt
};

// ch: the CP437 character for Char (any byte, control characters included), '\r' for Enter,
// 8 for Backspace, 27 for Esc, the lower-case letter for Alt (Alt with a letter other than X
// and N), 0 otherwise.
struct KeyEvent {
  Key key = Key::Char;
  char ch = 0;
  bool operator==(const KeyEvent&) const = default;
};

std::optional<KeyEvent> KeyboardRead();  // nothing when no key is waiting; never blocks
// Where the key KeyboardRead returned last came from: the sysop's terminal (or the installed
// source), or the steering sysop's monitor (platform/monitor_server.h), whose keys share the queue.
enum class KeyOrigin { Console, Monitor };
KeyOrigin KeyboardLastOrigin();
int KeyboardPollFd();  // -1 when there is no sysop terminal
// Whether a key can come at all: an installed source, or the sysop's terminal is open.
bool KeyboardReachable();

// The seam: where keys come from. The sysop's terminal unless another source is installed;
// only test code installs one (tests/doubles/fake_keyboard.h). Installing anything drops the
// keys the terminal's reader held back.
class KeySource {
 public:
  virtual ~KeySource() = default;
  virtual std::optional<KeyEvent> Read() = 0;
  virtual int PollFd() = 0;  // a descriptor that reads ready while a key waits; -1: none to poll
};
void KeyboardInstall(KeySource* source);  // nullptr: the sysop's terminal again
