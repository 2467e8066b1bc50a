#pragma once
// Every platform double back to its start: the in-memory line, keyboard and clock (with the
// fake wait), a blank screen model, no scripted events or signals, the default process
// doubles, the system's own file calls, the sysop's terminal showing the page. The unit-test
// fixture and the fuzz targets both start each case from here. The layers above keep their state
// in the run's Door: a test makes a fresh one.
#include "doubles/fake_clock.h"
#include "doubles/fake_files.h"
#include "doubles/fake_keyboard.h"
#include "doubles/fake_line.h"
#include "doubles/fake_process.h"
#include "doubles/fake_signals.h"
#include "doubles/fake_wait.h"
#include "platform/console.h"
#include "platform/screen.h"

inline void ResetDoorDoubles() {
  ScreenReset();
  SerialUseFake();
  KeyboardUseFake();
  ClockUseFake(ClockTime{1993, 1, 31, 12, 34, 56, 0});
  WaitFakeReset();
  SignalsReset();
  ProcessSetCommandTail("");
  ProcessFakeShell(nullptr);
  FileFakeReset();
  ConsoleShowPage(true);
}
