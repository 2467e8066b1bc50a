// Quotar!: a door that rations how often each caller may pass through it per day.
#include "app/daily_limit_run.h"
#include "app/monitor_client.h"
#include "app/sysop_commands.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "runtime/error_trap.h"

namespace {

// The executable's pre-initialisation array runs before the C library's initialisers, the
// static initialisers and main: the earliest moment a program's own code runs. A board that
// hangs up or ends the door in its first milliseconds then finds the door's signals blocked, and
// the run ends through the door (its files written back) rather than by the default action.
void BlockDoorSignalsFirst(int, char**, char**) { SignalsBlockAtStart(); }
[[gnu::section(".preinit_array"), gnu::used]] void (*const kBlockDoorSignalsFirst)(int, char**,
                                                                                   char**) = BlockDoorSignalsFirst;

}  // namespace

int main(int argc, char** argv) {
  // The sysop's commands come before anything of the door: no signal set-up, no file, no log. They
  // run at the sysop's terminal with the signals the shell gave them, so Ctrl-C ends them there.
  if (IsSysopCommandLine(argc, argv)) {
    SignalsRestoreStartMask();
    if (IsMonitorCommand(argc, argv)) return MonitorMain(argc, argv);
    if (const int code = SysopCommandMain(argc, argv); code >= 0) return code;
  }
  ProcessSetArguments(argc, argv);
  int code = 255;
  try {
    SignalsInstall();
    DailyLimitRun();  // traps the kit's failures itself, while its Door exists
  } catch (const DoorExit& exit) {
    code = exit.code;
  } catch (...) {
    // A failure no trap catches (the application's own steps): the line and the terminal are
    // still released below, and the board sees 255.
    code = 255;
  }
  EmergencyRelease();
  return code;
}
