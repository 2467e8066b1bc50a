// Quotar!: a door that rations how often each caller may pass through it per day.
#include <exception>

#include "app/daily_limit_run.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "runtime/error_trap.h"

int main(int argc, char** argv) {
  ProcessSetArguments(argc, argv);
  int code = 255;
  try {
    SignalsInstall();
    try {
      DailyLimitRun();
    } catch (const DoorFailure& failure) {
      ErrorTrap(failure.number, failure.tag);
    }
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
