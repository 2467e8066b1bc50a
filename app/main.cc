// Quotar!: a door that rations how often each caller may pass through it per day.
#include "app/daily_limit_run.h"
#include "app/sysop_commands.h"
#include "interact/door_main.h"
#include "interact/monitor_client.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  // The sysop's commands come before anything of the door: no signal set-up, no file, no log. They
  // run at the sysop's terminal with the signals the shell gave them, so Ctrl-C ends them there.
  // The monitor's (--monitor) is the kit's: DoorMain answers it.
  if (IsSysopCommandLine(argc, argv) && !IsMonitorCommand(argc, argv)) {
    SignalsRestoreStartMask();
    if (const int code = SysopCommandMain(argc, argv); code >= 0) return code;
  }
  return DoorMain(argc, argv, DailyLimitProgram(), [](Door& door) { DailyLimitVisit(door); });
}
