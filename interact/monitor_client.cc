#include "interact/monitor_client.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/signals.h"

namespace {

constexpr uint8_t kNoteAttr = 0x70;  // black on light grey: apart from anything a door draws there
constexpr int64_t kListAnswerMs = 2000;

std::string Pad(std::string text, size_t width) {
  if (text.size() > width) text.resize(width);
  text.append(width - text.size(), ' ');
  return text;
}

// The socket to attach to: the one named by its instance, else the node's only one, else the
// only one of the node's that a door answers. Empty when the sysop must choose (said on stderr).
std::string ChooseSocket(const std::string& folder, int node, int instance) {
  const std::string named = folder + "/" + MonitorSocketName(node, instance ? instance : 1);
  if (instance) return named;
  std::vector<MonitorDoorSocket> ofNode;
  for (const MonitorDoorSocket& door : MonitorListSockets(folder))
    if (door.id.node == node) ofNode.push_back(door);
  if (ofNode.size() == 1) return ofNode[0].path;
  if (ofNode.empty()) return named;
  std::vector<MonitorDoorSocket> running;
  for (const MonitorDoorSocket& door : ofNode) {
    MonitorDialResult result;
    const int fd = MonitorDial(door.path, result);
    if (fd >= 0) close(fd);
    if (result == MonitorDialResult::Connected) running.push_back(door);
  }
  if (running.size() == 1) return running[0].path;
  if (running.empty()) return named;
  std::string labels;
  for (const MonitorDoorSocket& door : running) labels += (labels.empty() ? "" : ", ") + MonitorSocketLabel(door.id);
  std::fprintf(stderr, "%zu doors of node %d are running (%s): attach to one of them, e.g. %s --monitor %s.\n",
               running.size(), node, labels.c_str(), ProcessName().c_str(),
               MonitorSocketLabel(running.back().id).c_str());
  return std::string();
}

// The list: every socket in the folder is asked for its door's info record; a socket nobody
// answers is a door that was killed and is left out.
int ListDoors(const std::string& folder) {
  std::vector<MonitorDoorSocket> sockets = MonitorListSockets(folder);
  std::vector<std::string> rows;
  for (const MonitorDoorSocket& door : sockets) {
    MonitorDialResult result;
    int fd = MonitorDial(door.path, result);
    if (result == MonitorDialResult::Refused) {
      rows.push_back(MonitorListRow(MonitorSocketLabel(door.id), MonitorInfo{0, {"", "(not permitted to this user)"}}));
      continue;
    }
    if (fd < 0) continue;
    MonitorConnection link(fd);
    link.Send(MonitorHello{MonitorMode::List});
    std::optional<MonitorInfo> info;
    const int64_t deadline = ClockMonotonicMs() + kListAnswerMs;
    for (bool open = true; open && !info;) {
      const int64_t left = deadline - ClockMonotonicMs();
      if (left <= 0 || MonitorAwait(link, -1, left) == 0) break;
      if (link.WantsWrite()) link.Flush();
      std::vector<MonitorMessage> got;
      open = link.Receive(got);
      for (const MonitorMessage& message : got)
        if (const auto* record = std::get_if<MonitorInfo>(&message)) info = *record;
    }
    if (link.fault() == MonitorFault::OtherVersion)
      rows.push_back(MonitorListRow(
          MonitorSocketLabel(door.id),
          MonitorInfo{0, {"", "(a door of monitor version " + std::to_string(link.faultVersion()) + ")"}}));
    else if (info) rows.push_back(MonitorListRow(MonitorSocketLabel(door.id), *info));
  }
  if (rows.empty()) {
    std::printf("No doors running in %s.\n", folder.c_str());
    return 0;
  }
  std::printf("%s\n", kMonitorListHeading);
  for (const std::string& row : rows) std::printf("%s\n", row.c_str());
  return 0;
}

int Attach(const std::string& folder, int node, int instance) {
  const std::string path = ChooseSocket(folder, node, instance);
  if (path.empty()) return 1;
  MonitorDialResult result;
  const int fd = MonitorDial(path, result);
  if (fd < 0) {
    switch (result) {
      case MonitorDialResult::NoDoor:
        std::fprintf(stderr, "No door of node %d is running (no %s).\n", node, path.c_str());
        break;
      case MonitorDialResult::Stale:
        std::fprintf(stderr, "The door of node %d is not running: %s is left from a door that ended.\n", node,
                     path.c_str());
        break;
      case MonitorDialResult::NotSocket:
        std::fprintf(stderr, "%s is no door's socket (a link or a file): not followed.\n", path.c_str());
        break;
      case MonitorDialResult::Refused:
        std::fprintf(stderr, "Not permitted to watch node %d: %s is for the door's user and group.\n", node,
                     path.c_str());
        break;
      default: std::fprintf(stderr, "Cannot reach the door of node %d at %s.\n", node, path.c_str()); break;
    }
    return 1;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    close(fd);
    std::fprintf(stderr, "The monitor draws on a terminal: run it on one.\n");
    return 1;
  }
  MonitorSession session(fd, node);
  // The terminal is taken only once the door has greeted and attached this monitor, so that a
  // refusal or a door of another version is told on a plain terminal.
  while (!session.attached() && session.Step(session.NextTimeoutMs())) {
  }
  if (session.attached() && !session.over()) {
    unsetenv("DOOR_CONSOLE");  // the monitor draws on its own terminal, whatever a door would
    ConsoleOpen(false);        // draws the page already taken
    if (!ConsoleIsOpen()) {
      std::fprintf(stderr, "Cannot draw on this terminal.\n");
      return 1;
    }
    MonitorKeepTerminalModes(ConsoleInputFd());  // set again after a stop and continue
    while (session.Step(session.NextTimeoutMs())) {
    }
  }
  ConsoleRestore();
  if (!session.farewell().empty())
    std::fprintf(session.exitCode() ? stderr : stdout, "%s\n", session.farewell().c_str());
  return session.exitCode();
}

}  // namespace

// A sysop's command line starts with an option; a board's starts with the configuration path, and
// whatever words the board appends after it never make the door a monitor.
bool IsMonitorCommand(int argc, char** argv) {
  if (argc < 2 || std::strncmp(argv[1], "--", 2) != 0) return false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--monitor") == 0) return true;
  return false;
}

MonitorOptions MonitorParseArguments(int argc, char** argv) {
  MonitorOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "--monitor") {
      if (i + 1 < argc && argv[i + 1][0] != '-') {
        // "3", or "3-2" for the second door running as node 3 (node-3-2.sock)
        const std::string_view label = argv[++i];
        const std::optional<MonitorSocketId> id = MonitorSocketIdOfLabel(label);
        if (id) {
          options.node = id->node;
          options.instance = label.find('-') == std::string_view::npos ? 0 : id->instance;
        } else {
          options.error = std::string("not a node number: ") + argv[i];
        }
      }
    } else if (word == "--dir") {
      if (i + 1 >= argc) {
        options.error = "--dir needs a folder";
      } else {
        options.dir = argv[++i];
      }
    } else if (word.starts_with("--dir=")) {
      options.dir = std::string(word.substr(6));
    } else {
      options.error = "unknown word: " + std::string(word);
    }
    if (!options.error.empty()) break;
  }
  return options;
}

std::string MonitorFolder(const std::string& dirOption) {
  if (!dirOption.empty()) return dirOption;
  const char* setting = std::getenv("DOOR_MONITOR_DIR");
  return setting && *setting ? setting : "monitor";
}

std::string MonitorFitNote(const std::vector<std::string>& forms, int width) {
  for (const std::string& form : forms)
    if (static_cast<int>(form.size()) + 1 <= width) return form;
  if (forms.empty() || width <= 1) return std::string();
  return forms.back().substr(0, static_cast<size_t>(width - 1));
}

std::string MonitorListRow(const std::string& label, const MonitorInfo& info) {
  auto field = [&info](size_t i) { return i < info.fields.size() ? info.fields[i] : std::string(); };
  std::string row = Pad(label, 6) + Pad(field(1), 26) + Pad(field(2), 12) + Pad(field(3), 12);
  if (info.monitors == 1) row += "attached";
  if (info.monitors > 1) row += std::to_string(info.monitors) + " attached";
  while (!row.empty() && row.back() == ' ') row.pop_back();
  return row;
}

int MonitorMain(int argc, char** argv) {
  const MonitorOptions options = MonitorParseArguments(argc, argv);
  if (!options.error.empty()) {
    const std::string name = ProcessName();
    std::fprintf(stderr, "%s: %s\nUsage: %s --monitor [NODE] [--dir DIR]\n", name.c_str(), options.error.c_str(),
                 name.c_str());
    return 2;
  }
  SignalsInstall();  // a hang-up or a kill of the monitor restores its terminal first
  MonitorWatchContinue();
  const std::string folder = MonitorFolder(options.dir);
  return options.node ? Attach(folder, *options.node, options.instance) : ListDoors(folder);
}

MonitorSession::MonitorSession(int fd, int node) : link_(fd), node_(node), startMs_(ClockMonotonicMs()) {
  link_.Send(MonitorHello{MonitorMode::Attach});
  for (uint16_t& cell : page_) cell = 0x0720;
}

void MonitorSession::SetTerminalSize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
}

int64_t MonitorSession::NextTimeoutMs() const {
  if (!attached_) return std::max<int64_t>(0, startMs_ + kMonitorGreetingMs - ClockMonotonicMs());
  if (noteUntilMs_ == 0) return -1;
  return std::max<int64_t>(0, noteUntilMs_ - ClockMonotonicMs());
}

void MonitorSession::End(int code, std::string farewell) {
  if (over_) return;
  over_ = true;
  exitCode_ = code;
  farewell_ = std::move(farewell);
}

void MonitorSession::EndForFault() {
  const std::string door = "The door of node " + std::to_string(node_);
  const MonitorFault fault = link_.fault();
  if (fault == MonitorFault::OtherVersion)
    End(1, door + " speaks monitor version " + std::to_string(link_.faultVersion()) + "; this " + ProcessName() +
               " speaks version " + std::to_string(kMonitorVersion) + ". Use the " + ProcessName() + " the door runs.");
  else if (fault != MonitorFault::None) End(1, door + " sent " + MonitorFaultText(fault) + "; the monitor stopped.");
  else if (!greeted_)
    End(1, door + " closed the connection at once: this user may not watch it (the door's log says why).");
  else End(0, door + " ended.");
}

void MonitorSession::Take(const MonitorMessage& message) {
  if (!greeted_) {
    const auto* hello = std::get_if<MonitorHello>(&message);
    if (!hello || hello->mode != MonitorMode::Door) {
      End(1, "What answers at node " + std::to_string(node_) + " is no door.");
      return;
    }
    greeted_ = true;
    return;
  }
  if (const auto* refusal = std::get_if<MonitorRefusal>(&message)) {
    End(1, "The door of node " + std::to_string(node_) + " takes no more monitors: " + refusal->text);
    return;
  }
  if (const auto* page = std::get_if<MonitorPage>(&message)) {
    page_ = page->cells;
    cursor_ = page->cursor;
    bells_ += page->bells;
  } else if (const auto* changes = std::get_if<MonitorChanges>(&message)) {
    MonitorApply(*changes, page_);
    cursor_ = changes->cursor;
    bells_ += changes->bells;
  } else if (const auto* role = std::get_if<MonitorRole>(&message)) {
    const bool gained = attached_ && role->steering && !steering_;
    steering_ = role->steering;
    if (!attached_) {
      if (steering_) ShowNote("attached.", "Attached.");
      else ShowNote("watching; another monitor steers.", "Watching.");
    } else if (gained) {
      ShowNote("your keys steer the door now.", "You steer.");
    }
    attached_ = true;
  } else if (std::holds_alternative<MonitorInfo>(message)) {
    // The list's record: nothing of it is drawn here.
  } else {
    End(1, "The door of node " + std::to_string(node_) + " sent " + MonitorFaultText(MonitorFault::Unexpected) +
               "; the monitor stopped.");
  }
}

// A note of a few forms, the whole sentence first, for terminals of any width.
void MonitorSession::ShowNote(const std::string& what, const std::string& brief) {
  std::string alone = what;
  if (!alone.empty() && alone[0] >= 'a' && alone[0] <= 'z') alone[0] = static_cast<char>(alone[0] - 'a' + 'A');
  noteForms_ = {"Node " + std::to_string(node_) + ": " + what + " Ctrl-] detaches.", alone + " Ctrl-] detaches.", alone,
                brief};
  noteUntilMs_ = ClockMonotonicMs() + kMonitorNoteMs;
}

void MonitorSession::SendKeys() {
  bool typed = false, unsent = false;
  while (std::optional<KeyEvent> key = KeyboardRead()) {
    if (key->key == Key::Char && key->ch == kMonitorDetachKey) {
      link_.Send(MonitorDetach{});
      End(0, "Detached from node " + std::to_string(node_) + ".");
      return;
    }
    typed = true;
    if (steering_) link_.Send(MonitorKey{*key});
    else unsent = true;
  }
  if (typed) noteUntilMs_ = 0;  // the sysop is at it: the note has been seen
  // A watcher's keys go nowhere: said once, so that the sysop does not type into nothing.
  if (unsent && !toldNotSteering_) {
    toldNotSteering_ = true;
    ShowNote("another monitor steers; your keys are not sent.", "Keys not sent.");
  }
}

// After a stop and continue the shell has given the terminal its own modes: the monitor's are
// set again and the whole screen drawn anew (the shell may have written over it).
void MonitorSession::TakeTerminalBack() {
  if (!ConsoleIsOpen()) return;
  MonitorSetKeptTerminalModes();
  ConsoleSuspend();  // keeps the modes just set as the ones to come back to
  ConsoleResume();
}

void MonitorSession::TerminalSize(int& rows, int& columns) const {
  rows = rows_;
  columns = columns_;
  if (rows == 0 && !MonitorTerminalSize(ConsoleInputFd(), rows, columns)) {
    rows = kScreenRows;
    columns = kScreenColumns;
  }
}

// A terminal too small for the page is told for as long as it is; the attach note goes after a
// while or at the first key.
std::vector<std::string> MonitorSession::Note(int rows, int columns) const {
  if (rows < kScreenRows || columns < kScreenColumns) {
    const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
    return {"Terminal " + size + ": the door's 80x25 page is cut. Ctrl-] detaches.",
            "Terminal " + size + ": the 80x25 page is cut. Ctrl-] detaches.", size + ": page cut. Ctrl-] detaches.",
            "Page cut. Ctrl-] detaches.", "Page cut."};
  }
  return noteUntilMs_ != 0 ? noteForms_ : std::vector<std::string>();
}

void MonitorSession::Draw() {
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column) {
      const uint16_t cell = page_[(row - 1) * kScreenColumns + (column - 1)];
      ScreenPutCell(row, column, static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(cell >> 8));
    }
  int rows, columns;
  TerminalSize(rows, columns);
  if (const std::vector<std::string> forms = Note(rows, columns); !forms.empty()) {
    const int width = std::min(columns, kScreenColumns);
    ScreenWriteAt(std::min(rows, kScreenRows), 1, Pad(" " + MonitorFitNote(forms, width), static_cast<size_t>(width)),
                  kNoteAttr);
  }
  ScreenSetCursor(cursor_.row, cursor_.column);
  ScreenShowCursor(cursor_.visible);
  if (bells_ > 0) ConsoleWrite("\a");  // one ring for however many came; the renderer rings it
  bells_ = 0;
  ConsoleFlush();
}

bool MonitorSession::Step(int64_t timeoutMs) {
  if (over_) return false;
  const int wake = MonitorAwait(link_, KeyboardPollFd(), timeoutMs);
  if (MonitorTakeContinued()) TakeTerminalBack();
  if (wake & kMonitorSignal) {
    SignalsCollect();
    if (SignalHangupPending() || SignalTerminatePending()) {
      link_.Send(MonitorDetach{});
      End(0, "Detached from node " + std::to_string(node_) + ".");
      return false;
    }
  }
  if (ConsoleIsOpen() && ConsoleInputFd() < 0) {  // the sysop's terminal went away (a dropped SSH session)
    link_.Send(MonitorDetach{});
    End(0, "Detached from node " + std::to_string(node_) + ": the terminal was closed.");
    return false;
  }
  if (link_.WantsWrite()) link_.Flush();
  std::vector<MonitorMessage> got;
  const bool open = link_.Receive(got);
  for (const MonitorMessage& message : got) {
    if (over_) break;
    Take(message);
  }
  if (!open && !over_) EndForFault();
  if (over_) return false;
  if (!attached_) {
    if (ClockMonotonicMs() - startMs_ >= kMonitorGreetingMs)
      End(1, "The door of node " + std::to_string(node_) + " did not answer.");
    return !over_;
  }
  if (noteUntilMs_ != 0 && ClockMonotonicMs() >= noteUntilMs_) noteUntilMs_ = 0;
  SendKeys();
  if (over_) {
    link_.Flush();
    return false;
  }
  Draw();
  return true;
}
