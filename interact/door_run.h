#pragma once
// The kit's run of one visit: what every door does around its own part. A door hands it who the
// program is and its body; the kit starts up (command line, configuration file, drop file, line,
// sysop's console, monitor), draws the status rows at every clear screen, gathers the folder
// syncs to the run's end, runs the body, and ends in the quiet shutdown with the drop file
// written back. A kit failure inside it ends in the error trap while the Door still exists, so
// the trap's screens and the status rows can still read it.
#include <cstdint>
#include <functional>
#include <string>

#include "runtime/door.h"

struct DoorProgram {
  std::string name;                      // the farewell and the status row show it: "Quotar!"
  std::string version;                   // shown right after the name on the status row: " v3.20"
  int16_t inactivityTimeoutSeconds = 0;  // below 60: the kit's default
  // What the kit shows the caller and the sysop, from the start-up's screens on; the body may
  // change door.session.texts again at any step.
  KitTexts texts = {};
};

// The door's own part, from the caller at the door to the caller done. Returning ends the
// visit through the quiet shutdown; the body may also end it itself (ShutDown with the
// farewell), and the kit's hot keys, time limits and hang-ups end it from inside any wait.
using DoorBody = std::function<void(Door& door)>;

// Never returns: every way out is thrown as DoorExit (exit code 0) once the shutdown or the error
// trap is done. Failures of the body's own that are not the kit's pass through untrapped.
[[noreturn]] void DoorRun(const DoorProgram& program, const DoorBody& body);
