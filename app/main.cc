// Quotar!: a door that rations how often each caller may pass through it per day.
#include "app/daily_limit_run.h"
#include "app/monitor_client.h"
#include "app/sysop_commands.h"
#include "interact/door_main.h"
#include "platform/signals.h"

int main(int argc, char** argv) {
  // The sysop's commands come before anything of the door: no signal set-up, no file, no log. They
  // run at the sysop's terminal with the signals the shell gave them, so Ctrl-C ends them there.
  if (IsSysopCommandLine(argc, argv)) {
    SignalsRestoreStartMask();
    if (IsMonitorCommand(argc, argv)) return MonitorMain(argc, argv);
    if (const int code = SysopCommandMain(argc, argv); code >= 0) return code;
  }
  return DoorMain(argc, argv, DailyLimitProgram(), [](Door& door) { DailyLimitVisit(door); });
}
