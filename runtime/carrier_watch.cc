#include "runtime/carrier_watch.h"

#include "output/output_state.h"
#include "output/screen_control.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "platform/signals.h"
#include "runtime/status_figures.h"

namespace {

struct EndingGuard {
  explicit EndingGuard(Door& door) : watch(door.watch) { watch.ending = true; }
  ~EndingGuard() { watch.ending = false; }  // reached only when a test catches the exit
  EndingGuard(const EndingGuard&) = delete;
  EndingGuard& operator=(const EndingGuard&) = delete;
  CarrierWatch& watch;
};

[[noreturn]] void EndQuietly(Door& door) {
  EndingGuard guard(door);
  ShutDown(door, Farewell::No);
}
}  // namespace

void CarrierLost(Door& door) {
  EndingGuard guard(door);
  CarrierWatchDisarm(door);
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

void CarrierWatchArm(Door& door) { door.watch.armed = true; }
void CarrierWatchDisarm(Door& door) { door.watch.armed = false; }
bool CarrierWatchArmed(const Door& door) { return door.watch.armed; }

void CarrierWatchPoll(Door& door) {
  if (door.watch.ending) return;
  // What the door sent goes out at each step, so a hang-up it runs into is acted on here, before
  // the next step (the ledger's decision after the title, say).
  SerialFlush();
  SignalsCollect();
  if (SignalHangupPending()) {
    // Without a caller on a line, the board's hang-up can only mean "end now".
    if (!door.session.caller.localMode) CarrierLost(door);
    EndQuietly(door);
  }
  if (door.watch.armed && SerialCarrierSignalRaised()) CarrierLost(door);
  if (SignalTerminatePending()) EndQuietly(door);
}
