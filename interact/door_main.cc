#include "interact/door_main.h"

#include <string>

#include "interact/monitor_client.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "runtime/error_trap.h"

namespace {

// The executable's pre-initialisation array runs before the C library's initialisers, the
// static initialisers and main: the earliest moment a program's own code runs. A board that
// hangs up or ends the door in its first milliseconds then finds the door's signals blocked, and
// the run ends through the door (its files written back) rather than by the default action.
// It comes with this file, which only a door's main pulls in (DoorMain), not a test of DoorRun.
void BlockDoorSignalsFirst(int, char**, char**) { SignalsBlockAtStart(); }
[[gnu::section(".preinit_array"), gnu::used]] void (*const kBlockDoorSignalsFirst)(int, char**,
                                                                                   char**) = BlockDoorSignalsFirst;

}  // namespace

int DoorMainWithModuleFolder(int argc, char** argv, const DoorProgram& program, const DoorBody& body,
                             std::string_view consoleModuleFolder) {
  ProcessSetArguments(argc, argv);
  if (!consoleModuleFolder.empty()) ConsoleAddModuleFolder(std::string(consoleModuleFolder));
  if (IsMonitorCommand(argc, argv)) {
    // The sysop's monitor, not a visit: it runs at the sysop's terminal with the signals the
    // shell gave it (Ctrl-C ends it there), and draws through the console module found above.
    SignalsRestoreStartMask();
    return MonitorMain(argc, argv);
  }
  int code = 255;
  try {
    SignalsInstall();
    DoorRun(program, body);  // traps the kit's failures itself, while its Door exists
  } catch (const DoorExit& exit) {
    code = exit.code;
  } catch (...) {
    // A failure no trap catches (the door's own steps): the line and the terminal are still
    // released below, and the board sees 255.
    code = 255;
  }
  EmergencyRelease();
  return code;
}
