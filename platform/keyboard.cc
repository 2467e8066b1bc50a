#include "platform/keyboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <deque>

#include "platform/console.h"
#include "platform/monitor_server.h"

namespace {

// Keys read from the terminal but not yet asked for. The hold is bounded: a flood of pasted text
// beyond this many keys is dropped rather than kept for minutes of hot-key handling.
constexpr size_t kBufferKeys = 128;

class TerminalKeyboard final : public KeySource {
 public:
  std::optional<KeyEvent> Read() override {
    while (std::optional<KeyEvent> key = ConsoleReadKey())
      if (buffered.size() < kBufferKeys) buffered.push_back(*key);
    if (buffered.empty()) return std::nullopt;
    KeyEvent key = buffered.front();
    buffered.pop_front();
    return key;
  }

  int PollFd() override { return buffered.empty() ? ConsoleInputFd() : ReadyFd(); }

  void Drop() { buffered.clear(); }
  int AlwaysReadyFd() { return ReadyFd(); }

 private:
  // Keys held here have already left the terminal's descriptor, so a wait on it would sleep past
  // them: while any are held, the poll descriptor is a pipe that always reads ready.
  int ReadyFd() {
    if (readyPipe[0] < 0 && pipe2(readyPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
      char one = 1;
      if (write(readyPipe[1], &one, 1) != 1) {
        close(readyPipe[0]);
        close(readyPipe[1]);
        readyPipe[0] = readyPipe[1] = -1;
      }
    }
    return readyPipe[0];
  }

  std::deque<KeyEvent> buffered;
  int readyPipe[2] = {-1, -1};
};

TerminalKeyboard terminal;
KeySource* source = &terminal;

KeyOrigin lastOrigin = KeyOrigin::Console;

}  // namespace

std::optional<KeyEvent> KeyboardRead() {
  if (std::optional<KeyEvent> key = MonitorTakeKey()) {
    lastOrigin = KeyOrigin::Monitor;
    return key;
  }
  lastOrigin = KeyOrigin::Console;
  return source->Read();
}
// A monitor's keys have left its socket already: while any wait, the poll sees the ready pipe.
int KeyboardPollFd() { return MonitorKeyWaiting() ? terminal.AlwaysReadyFd() : source->PollFd(); }
KeyOrigin KeyboardLastOrigin() { return lastOrigin; }
bool KeyboardReachable() { return source != &terminal || ConsoleInputFd() >= 0; }

void KeyboardInstall(KeySource* installed) {
  terminal.Drop();
  source = installed ? installed : &terminal;
}
