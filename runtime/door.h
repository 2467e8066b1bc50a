#pragma once
// The run's state: the session's typed records, the output's own state (output_state.h: the
// Door is what every output call is handed), the drop file the records came from and the key
// input's state, the carrier watch's and the choice of the caller's line. The run
// owns one Door and hands it down by reference; start-up fills it, the shutdown writes it back.
// A test makes a fresh one.
#include <cstdint>
#include <optional>
#include <string>

#include "dropfiles/families.h"
#include "output/output_state.h"
#include "platform/keyboard.h"
#include "platform/line_settings.h"
#include "session/session.h"

// What the key input keeps between calls: the line of the last (or the current) input, the
// continue prompt's pending "no line end", the chat flag, the moment of the last activity, and a
// keystroke read in a pass that took the other side's (interact/input_state.h works on it).
struct InputState {
  std::string line;          // the line being typed, and the result of the last input after it
  bool skipNewLine = false;  // the next finish writes no line end (set by the continue prompt)
  bool chatActive = false;   // the sysop chat runs: F10 does nothing, the sysop's Esc ends a line
  // The last accepted character or sysop key, as the monotonic moment its wall-clock second
  // began (WallSecondStartMs); idle time counts whole seconds from it. Unset: CheckTime starts it.
  std::optional<int64_t> lastActivityMs;
  // Both sides typed in one pass: the caller's byte is taken and the sysop's key waits here for
  // the next pass (which may be the next input's first), so that neither side's key is lost.
  std::optional<KeyEvent> heldKey;
  KeyOrigin heldKeyOrigin = KeyOrigin::Console;  // where the held key came from
};

// The carrier watch's flags (carrier_watch.h).
struct CarrierWatch {
  bool armed = false;  // a line found gone ends the door (a caller's line is open)
  // A carrier loss or a termination is ending the door: the step boundaries inside that ending
  // (the waits of the shutdown) never start a second one.
  bool ending = false;
};

struct Door : Screens {
  DropFile drop;
  InputState input;
  CarrierWatch watch;
  LineChoices lines;  // the configuration file's line settings and start-up's choice of line
};

// Start-up: the command line, the door configuration file, the drop file, the line. The drop
// file's display switches are read where the output layer reads them (session.sysop.screenOn,
// caller.ansiOn, ansiDetected, localMode); the sysop's terminal is told the local display switch.
void StartUp(Door& door);

// Whether the shutdown says goodbye to the caller before the write-back.
enum class Farewell { No, Yes };

// The one orderly way out: the farewell (Farewell::Yes), the drop file written back, the line
// released, exit code 0 (thrown as DoorExit).
[[noreturn]] void ShutDown(Door& door, Farewell farewell);

// Opens the sysop's console once, told whether standard input/output carries the caller: it
// does unless the command line holds LOCAL as a word of its own or DOOR_COMn of the caller's
// port names another line. Start-up calls it at once for a LOCAL command line and after the drop
// file otherwise; a fatal screen shown before that (the error trap, a missing drop file) calls it
// first, so the sysop sees it. Until the drop file is read the caller is taken to be on COM1's line.
void OpenSysopConsole(const Door& door);
