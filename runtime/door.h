#pragma once
// The run's state: the session's typed records, the output's own state (output_state.h: the
// Door is what every output call is handed) and the drop file the records came from. The run
// owns one Door and hands it down by reference; start-up fills it, the shutdown writes it back.
// A test makes a fresh one.
#include <cstdint>

#include "dropfiles/families.h"
#include "output/output_state.h"
#include "session/session.h"

struct Door : Screens {
  DropFile drop;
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
