// The key stream: a caller's bytes and the sysop's keys, on a timeline the input gives, through
// GetInput with the fake line, keyboard and clock, the hot keys live (chat, the display switch,
// time and security changes, the shell as a no-op, the shutdown). The sysop's terminal is a
// pseudo-terminal drawn by a recording console module that writes nothing.
// After every input, and at its end:
// - the screen cursor and the output cursor stay on the page;
// - the console was given exactly the screen model's cells and cursor, and the sysop's terminal
//   received no byte at all: nothing the caller sent reached it but through the cells;
// - a returned line holds no control character (bar the chat's lone Esc) and no more than asked;
// - what the caller is sent, without the door's own CSI sequences, holds no Esc and no control
//   character but CR, LF, BS, BEL and the form feed of a clear without ANSI: no caller byte is
//   echoed raw.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "doubles/fake_keyboard.h"
#include "doubles/fake_line.h"
#include "doubles/fake_process.h"
#include "doubles/fake_wait.h"
#include "interact/get_input.h"
#include "interact/input_state.h"
#include "output/output_state.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "runtime/carrier_watch.h"
#include "runtime/door.h"
#include "tests/fuzz/console_recorder.h"
#include "tests/fuzz/fuzz_harness.h"
#include "tests/test_pty.h"

#ifndef DOOR_FUZZ_CONSOLE_RECORDER
#define DOOR_FUZZ_CONSOLE_RECORDER ""
#endif

namespace {

// The run the keys are typed into, fresh for every input.
Door door;

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "does not hold: %s (cursor %d,%d; output %d,%d)\n", what, ScreenCursorRow(),
               ScreenCursorColumn(), door.output.cursorRow, door.output.cursorColumn);
  std::abort();
}

// The recorder beside the executable (a copied campaign binary), else where the build put it.
std::string RecorderPath() {
  char exe[4096];
  const ssize_t got = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (got > 0) {
    std::string beside(exe, static_cast<size_t>(got));
    beside = beside.substr(0, beside.rfind('/') + 1) + "fuzz_console_recorder.so";
    if (access(beside.c_str(), R_OK) == 0) return beside;
  }
  return DOOR_FUZZ_CONSOLE_RECORDER;
}

struct Terminal {
  int master = -1;
  ConsoleRecord* record = nullptr;
};

Terminal& SysopTerminal() {
  static Terminal terminal = [] {
    Terminal made;
    std::string slave;
    made.master = OpenTestPty(slave);
    if (made.master < 0) std::abort();
    fcntl(made.master, F_SETFL, fcntl(made.master, F_GETFL) | O_NONBLOCK);
    setenv("DOOR_CONSOLE", slave.c_str(), 1);
    const std::string path = RecorderPath();
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      std::fprintf(stderr, "no console recorder at %s: %s\n", path.c_str(), dlerror());
      std::abort();
    }
    made.record = reinterpret_cast<ConsoleRecordEntry>(dlsym(module, kConsoleRecordEntry))();
    ConsoleUseModule(path);
    return made;
  }();
  return terminal;
}

void NothingOnTheTerminal(const Terminal& terminal) {
  char bytes[256];
  const ssize_t got = read(terminal.master, bytes, sizeof bytes);
  Check(got <= 0, "nothing reaches the sysop's terminal but the console's drawing");
}

void ConsoleShowsTheModel(const Terminal& terminal) {
  if (!ConsoleIsOpen() || !ConsoleShowsPage()) return;  // F9 off: the display-off frame
  ConsoleFlush();
  ScreenBuffer page;
  ScreenCopyPage(page);
  const ConsoleRecord& drawn = *terminal.record;
  Check(drawn.rows == kScreenRows && drawn.columns == kScreenColumns, "the console draws the page");
  Check(std::equal(page.begin(), page.end(), drawn.cells.begin(), drawn.cells.end()),
        "the console is given the model's cells");
  Check(drawn.cursorRow == ScreenCursorRow() - 1 && drawn.cursorColumn == ScreenCursorColumn() - 1,
        "the console is given the model's cursor");
}

void CursorsOnThePage() {
  Check(ScreenCursorRow() >= 1 && ScreenCursorRow() <= kScreenRows && ScreenCursorColumn() >= 1 &&
            ScreenCursorColumn() <= kScreenColumns,
        "the screen cursor is on the page");
  Check(door.output.cursorRow >= 1 && door.output.cursorRow <= kScreenRows && door.output.cursorColumn >= 1 &&
            door.output.cursorColumn <= kScreenColumns,
        "the output cursor is on the page");
}

void NothingRawToTheCaller(const std::string& sent) {
  for (size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1b' && i + 1 < sent.size() && sent[i + 1] == '[') {
      i += 2;
      while (i < sent.size() && ((sent[i] >= '0' && sent[i] <= '9') || sent[i] == ';')) ++i;
      Check(i < sent.size() && ((sent[i] >= 'A' && sent[i] <= 'Z') || (sent[i] >= 'a' && sent[i] <= 'z')),
            "the door's sequences are whole");
      continue;
    }
    const auto byte = static_cast<uint8_t>(sent[i]);
    if (byte < 32 && byte != '\r' && byte != '\n' && byte != '\b' && byte != '\a' && byte != '\f')
      std::fprintf(stderr, "byte %d at %zu of %zu sent\n", byte, i, sent.size());
    Check(byte >= 32 || byte == '\r' || byte == '\n' || byte == '\b' || byte == '\a' || byte == '\f',
          "no control byte reaches the caller raw");
  }
}

class Script {
 public:
  explicit Script(std::string_view bytes) : bytes_(bytes) {}
  bool More() const { return at_ < bytes_.size(); }
  uint8_t Byte() { return at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : 0; }
  std::string Text(size_t most) {
    const size_t length = std::min<size_t>(Byte() % (most + 1), bytes_.size() - at_);
    std::string text(bytes_.substr(at_, length));
    at_ += length;
    return text;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

constexpr Key kKeys[] = {Key::Char,  Key::Enter, Key::Backspace, Key::Esc,  Key::Up,   Key::Down,   Key::Left,
                         Key::Right, Key::Home,  Key::End,       Key::PgUp, Key::PgDn, Key::Insert, Key::Delete,
                         Key::F1,    Key::F2,    Key::F3,        Key::F4,   Key::F5,   Key::F6,     Key::F7,
                         Key::F8,    Key::F9,    Key::F10,       Key::AltX, Key::AltN, Key::Alt};

// The events of the input, each at its moment after the start.
void Schedule(Script& script) {
  int64_t at = ClockMonotonicMs();
  while (script.More()) {
    const uint8_t op = script.Byte();
    switch (op % 5) {
      case 0:
      case 1: {
        std::string bytes = script.Text(15);
        WaitFakeSchedule(at, [bytes] { SerialFakeReceive(bytes); });
        break;
      }
      case 2: {
        KeyEvent key{kKeys[script.Byte() % std::size(kKeys)], static_cast<char>(script.Byte())};
        WaitFakeSchedule(at, [key] { KeyboardFakePress(key); });
        break;
      }
      case 3: at += int64_t{script.Byte()} * 250; break;
      case 4:
        if (op == 0xFF) WaitFakeSchedule(at, [] { SerialFakeHangUp(); });
        else at += int64_t{script.Byte()} * 20;
        break;
    }
  }
  // A second after the last event the sysop ends the call (F8), so that an input ends within its
  // own timeline rather than at the inactivity limit; long pauses in the input still reach it.
  WaitFakeSchedule(at + 1000, [] { KeyboardFakePress(KeyEvent{Key::F8, 0}); });
}

void NoShell() {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("DOOR_MONITOR", "none", 1);
  SysopTerminal();
  FuzzSeed("typing", std::string("\x03\x05\x02\x03\x01\x0b") + "hello there" + std::string("\x03\x04\x00\x02") +
                         "\x1b[2J\r" + std::string("\x02\x01\x0d"));
  FuzzSeed("chat", std::string("\x01\x00\x00\x00\x02\x17\x00\x03\x02\x00\x05hi\x7f\x08x\x03\x01\x02\x03\x1b"));
  FuzzSeed("keys",
           std::string("\x02\x00\x00\x00\x02\x16\x00\x02\x04\x00\x02\x07\x00\x02\x12\x00\x02\x00\xe9\x02\x01\r"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzDir();  // the current directory: whatever the door writes (an error log) lands there
  Terminal& terminal = SysopTerminal();
  ResetDoorDoubles();
  ProcessFakeShell(NoShell);
  Script script(std::string_view(reinterpret_cast<const char*>(data), size));
  const uint8_t mode = script.Byte();
  InputRequest request;
  request.maxLength = static_cast<int16_t>(script.Byte() % 90);
  request.echo = (mode & 1) == 0;
  request.row = static_cast<int16_t>(script.Byte() % 24);
  request.column = static_cast<int16_t>(script.Byte() % 81);
  request.prompt = (mode & 2) ? "Your choice? " : "";

  door = Door{};
  Session& s = door.session;
  s.caller.localMode = (mode & 4) != 0;
  s.caller.baudText = s.caller.localMode ? "LOCAL" : "38400";
  s.caller.comPort = 1;
  s.caller.nodeNumber = 1;
  s.caller.userName = "John Smith";
  s.caller.minutesLeft = s.time.timeRemaining = static_cast<int16_t>((mode & 8) ? 3 : 60);
  s.caller.callStartText = "12:34";
  s.caller.callStartMinute = 754;
  s.time.doorStart = MinuteMarkNow();
  s.time.doorStartMinute = 754;
  s.config.programName = "Quotar!";
  s.config.inactivityTimeoutSeconds = 240;
  s.sysop.screenOn = (mode & 16) == 0;
  s.caller.ansiOn = s.caller.ansiDetected = (mode & 32) == 0;
  door.output.cursorRow = door.output.cursorColumn = 1;
  ScreenSetTextArea(1, 23);
  if (!s.caller.localMode) SerialOpen(LineDescriptionOf(door.lines, 1));
  ConsoleOpen(false);
  Schedule(script);

  try {
    for (int call = 0; call < 3; ++call) {
      const std::string line = GetInput(door, request);
      CursorsOnThePage();
      if (line != std::string(1, kEscapeChar)) {
        for (char c : line) Check(static_cast<uint8_t>(c) > 31, "a line holds no control character");
        if (request.maxLength > 0) Check(line.size() <= static_cast<size_t>(request.maxLength), "no longer than asked");
      }
      NothingRawToTheCaller(SerialFakeTakeSent());
      ConsoleShowsTheModel(terminal);
      NothingOnTheTerminal(terminal);
    }
  } catch (const DoorExit&) {
  }
  CursorsOnThePage();
  NothingRawToTheCaller(SerialFakeTakeSent());
  ConsoleShowsTheModel(terminal);
  NothingOnTheTerminal(terminal);
  if (SerialIsOpen()) SerialClose();
  return 0;
}
