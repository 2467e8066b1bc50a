#pragma once
// The kit's entry point: a door's main is one call.
//
//   int main(int argc, char** argv) {
//     return DoorMain(argc, argv, DoorProgram{.name = "Wall", .version = " v1.0"}, [](Door& door) {
//       ...  // the door's own part: DisplayText, GetInput, PressEnter, its files
//     });
//   }
//
// Everything else a door of the kit offers comes with it: the eleven drop-file families, the
// line kinds, telnet and UTF-8, the sysop's hot keys, chat and shell, the status rows, the
// caller's time limit and the inactivity timeout, the carrier watch and the board's signals,
// the error trap and its log, the sysop's console and the monitor's node socket, and the
// monitor's client: `DOOR --monitor [NODE] [--dir DIR]` lists the running doors or attaches to one.
#include <string_view>

#include "interact/door_run.h"

// The door's signals blocked, the command line handed over, DoorRun, and what main must do at
// the very end (the line and the sysop's terminal released). Returns the process's exit code:
// 0 for every end through the kit, 255 for a failure that no trap caught. A command line with
// --monitor after a first word of "--" runs the monitor's client instead (its exit codes: see
// MonitorMain); the body is not run. consoleModuleFolder:
// where the kit's console module was installed ("": only beside the door, see platform/console.h).
int DoorMainWithModuleFolder(int argc, char** argv, const DoorProgram& program, const DoorBody& body,
                             std::string_view consoleModuleFolder);

// A door built against an installed kit is compiled with the folder of that kit's console
// module (find_package and pkg-config set DOORKIT_CONSOLE_MODULE_DIR), so the door finds the
// module wherever the door itself is put. Static: each door's own main compiles it with its own
// build's folder.
#ifndef DOORKIT_CONSOLE_MODULE_DIR
#define DOORKIT_CONSOLE_MODULE_DIR ""
#endif
static inline int DoorMain(int argc, char** argv, const DoorProgram& program, const DoorBody& body) {
  return DoorMainWithModuleFolder(argc, argv, program, body, DOORKIT_CONSOLE_MODULE_DIR);
}
