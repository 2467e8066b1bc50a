#include "runtime/carrier_watch.h"

#include "output/output_state.h"
#include "output/screen_control.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "platform/signals.h"
#include "runtime/status_figures.h"

namespace {
bool armed = false;
// Set while a carrier loss or a termination is ending the door, so that the step boundaries
// inside that ending (the waits of the shutdown) never start a second one.
bool ending = false;

struct EndingGuard {
  EndingGuard() { ending = true; }
  ~EndingGuard() { ending = false; }  // reached only when a test catches the exit
};

[[noreturn]] void EndQuietly(Door& door) {
  EndingGuard guard;
  ShutDown(door, Farewell::No);
}
}  // namespace

void CarrierLost(Door& door) {
  EndingGuard guard;
  CarrierWatchDisarm();
  if (door.session.sysop.screenOn) {
    HandStatusFigures(door);  // the clear's status line, and the write-back's time, as of now
    ClearScreen(door, 0);
    ScreenSetColor(12, 0);
    ScreenSetCursor(10, 20);
    ConsoleWrite(door.session.texts.carrierLost);
    ScreenSetColor(11, 0);
    ConsoleWrite(FillText(door.session.texts.carrierLoading, "BBS", door.session.config.bbsName) + "\r\n");
  }
  SerialCarrierSignalClear();  // the clear screen above may have raised it again
  ShutDown(door, Farewell::No);
}

void CarrierWatchArm() { armed = true; }
void CarrierWatchDisarm() { armed = false; }
bool CarrierWatchArmed() { return armed; }

void CarrierWatchReset() {
  armed = false;
  ending = false;
}

void CarrierWatchPoll(Door& door) {
  if (ending) return;
  // What the door sent goes out at each step, so a hang-up it runs into is acted on here, before
  // the next step (the ledger's decision after the title, say).
  SerialFlush();
  SignalsCollect();
  if (SignalHangupPending()) {
    // Without a caller on a line, the board's hang-up can only mean "end now".
    if (!door.session.caller.localMode) CarrierLost(door);
    EndQuietly(door);
  }
  if (armed && SerialCarrierSignalRaised()) CarrierLost(door);
  if (SignalTerminatePending()) EndQuietly(door);
}
