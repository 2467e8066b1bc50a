// Quotar!: a door that rations how often each caller may pass through it per day.
#include <exception>

#include "app/daily_limit_run.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "runtime/error_trap.h"

int main(int argc, char** argv) {
  ProcessSetArguments(argc, argv);
  try {
    try {
      DailyLimitRun();
    } catch (const DoorFailure& failure) {
      ErrorTrap(failure.number, failure.tag);
    }
  } catch (const DoorExit& exit) {
    EmergencyRelease();
    return exit.code;
  } catch (...) {
    EmergencyRelease();
    return 255;
  }
  EmergencyRelease();
  return 255;
}
