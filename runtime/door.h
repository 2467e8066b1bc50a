#pragma once
// The run's state: the session's typed records and the drop file they came from. The run owns
// one Door and hands it down by reference; start-up fills it, the shutdown writes it back.
#include <cstdint>

#include "dropfiles/families.h"
#include "session/session.h"

struct Door {
  Session session;
  DropFile drop;
};

// Start-up: the command line, the door configuration file, the drop file, the line. Hands the
// drop file's display switches to the output layer (Output().screenOn, callerOnLine, ansiOn,
// ansiDetected).
void StartUp(Door& door);

// Whether the shutdown says goodbye to the caller before the write-back.
enum class Farewell { No, Yes };

// The one orderly way out: the farewell (Farewell::Yes), the local display switch taken back from
// the output layer, the drop file written back, the line released, exit code 0 (thrown as DoorExit).
[[noreturn]] void ShutDown(Door& door, Farewell farewell);

// Opens the sysop's console once, told whether standard input/output carries the caller: it
// does unless the command line holds LOCAL as a word of its own or DOOR_COMn of the caller's
// port names another line. Start-up calls it at once for a LOCAL command line and after the drop
// file otherwise; a fatal screen shown before that (the error trap, a missing drop file) calls it
// first, so the sysop sees it. Until the drop file is read the caller is taken to be on COM1's line.
void OpenSysopConsole(const Door& door);
