#pragma once
// The sysop's monitor, which every door of the kit answers: `DOOR --monitor [NODE] [--dir DIR]`
// (DOOR: the program's own name, as its texts say it). Without a node it lists the doors
// running in the monitor folder (DIR, else DOOR_MONITOR_DIR, else ./monitor); with one it
// attaches to that node's door and draws the page the door sends, with its status rows, through
// the console renderer (never a caller's bytes), and sends the sysop's keys back as the door's
// own keys. Ctrl-] detaches and leaves the door as it was. Two doors running with one node
// number have node-N.sock and node-N-2.sock: NODE is then "N-2" for the second (the list shows
// it so); a bare N attaches to the one that runs, or names them all when several do.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/monitor_server.h"

// Whether the command line asks for the monitor (--monitor anywhere in it): DoorMain dispatches
// to MonitorMain before anything of the door runs. The client speaks to a door of any kind: the
// page, the keys and the info record are the kit's, not the door's.
bool IsMonitorCommand(int argc, char** argv);
int MonitorMain(int argc, char** argv);  // the exit code: 0 detached or the door ended, 1 failed, 2 usage

struct MonitorOptions {
  std::optional<int> node;  // none: list the doors
  int instance = 0;         // 0: whichever door of the node runs; K: node-N-K.sock (1: node-N.sock)
  std::string dir;          // --dir, empty when not given
  std::string error;        // a usage fault, for the sysop
};
MonitorOptions MonitorParseArguments(int argc, char** argv);
std::string MonitorFolder(const std::string& dirOption);  // --dir, else DOOR_MONITOR_DIR, else "monitor"

constexpr char kMonitorListHeading[] = "Node  Caller                    Time left   In door     Sysop";
// One line of the list from a door's info record (node, caller, time left, time in the door);
// label is the socket's ("3", "3-2").
std::string MonitorListRow(const std::string& label, const MonitorInfo& info);
// The text of a note that fits width columns with the blank before it: forms runs from the
// whole sentence to the shortest, and the shortest is cut only when even it does not fit.
std::string MonitorFitNote(const std::vector<std::string>& forms, int width);

constexpr char kMonitorDetachKey = 0x1D;  // Ctrl-]
constexpr int64_t kMonitorNoteMs = 4000;  // the attach note stays this long, or until a key
constexpr int64_t kMonitorGreetingMs = 5000;

// One attached monitor: what the door sends is drawn into the screen model (and so on the
// console), the sysop's keys (KeyboardRead) go back while this monitor steers.
class MonitorSession {
 public:
  MonitorSession(int fd, int node);
  // Waits up to timeoutMs for the door, a key or a signal, takes what came and draws. false
  // once the session is over: exitCode and farewell then say how.
  bool Step(int64_t timeoutMs);
  int64_t NextTimeoutMs() const;                // until the note goes, or -1 (the greeting's bound before it)
  void SetTerminalSize(int rows, int columns);  // otherwise the console's terminal is asked
  int exitCode() const { return exitCode_; }
  const std::string& farewell() const { return farewell_; }  // a line for after the terminal is restored
  bool steering() const { return steering_; }
  bool attached() const { return attached_; }
  bool over() const { return over_; }

 private:
  void Take(const MonitorMessage& message);
  void End(int code, std::string farewell);
  void EndForFault();
  void SendKeys();
  void Draw();
  void TerminalSize(int& rows, int& columns) const;
  std::vector<std::string> Note(int rows, int columns) const;
  void ShowNote(const std::string& what, const std::string& brief);
  void TakeTerminalBack();

  MonitorConnection link_;
  int node_;
  bool greeted_ = false;
  bool attached_ = false;  // the door's role has come
  bool steering_ = false;
  bool over_ = false;
  int exitCode_ = 0;
  std::string farewell_;
  ScreenBuffer page_{};
  MonitorCursor cursor_;
  int bells_ = 0;
  int64_t startMs_ = 0;
  int64_t noteUntilMs_ = 0;
  std::vector<std::string> noteForms_;
  bool toldNotSteering_ = false;  // a watcher's keys are not sent: said once
  int rows_ = 0, columns_ = 0;    // 0: ask the terminal
};
