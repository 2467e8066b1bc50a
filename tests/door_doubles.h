#pragma once
// Every test double back to its start: a fresh session record, the in-memory line, keyboard
// and clock, a blank screen model, no scripted events or signals, the default process fakes.
// The unit-test fixture and the fuzz targets both start each case from here.
#include "dropfiles/door_session.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "platform/signals.h"
#include "platform/wait.h"
#include "runtime/carrier_watch.h"

inline void ResetDoorDoubles() {
  session = DoorSession{};
  ScreenReset();
  SerialUseFake();
  KeyboardUseFake();
  ClockUseFake(ClockTime{1993, 1, 31, 12, 34, 56, 0});
  WaitFakeReset();
  SignalsReset();
  CarrierWatchDisarm();
  ProcessSetCommandTail("");
  ProcessFakeDosVersion(6, 22);
  ProcessFakeShell(nullptr);
}
