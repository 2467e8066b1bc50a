#include "runtime/carrier_watch.h"

#include "dropfiles/door_session.h"
#include "output/screen_control.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "platform/signals.h"
#include "runtime/shutdown.h"

namespace {
bool armed = false;
// Set while a carrier loss or a termination is ending the door, so that the step boundaries
// inside that ending (a clear screen, the shutdown) never start a second one.
bool ending = false;

struct EndingGuard {
  EndingGuard() { ending = true; }
  ~EndingGuard() { ending = false; }  // reached only when a test catches the exit
};
}  // namespace

void CarrierLost() {
  EndingGuard guard;
  CarrierWatchDisarm();
  if (session.screenOn == -1) {
    ClearScreen(0);
    ScreenSetColor(12, 0);
    ScreenSetCursor(10, 20);
    ConsoleWrite("Carrier lost ...");
    ScreenSetColor(11, 0);
    ConsoleWrite(" Loading " + session.bbsName + "\r\n");
  }
  SerialCarrierSignalClear();  // the clear screen above may have raised it again
  ShutDown("N");
}

void CarrierWatchArm() { armed = true; }
void CarrierWatchDisarm() { armed = false; }
bool CarrierWatchArmed() { return armed; }

void CarrierWatchPoll() {
  if (ending) return;
  SignalsCollect();
  if (SignalHangupPending()) {
    // Without a caller on a line, the board's hang-up can only mean "end now".
    if (session.localMode == 0) CarrierLost();
    EndingGuard guard;
    ShutDown("N");
  }
  if (armed && SerialCarrierSignalRaised()) CarrierLost();
  if (SignalTerminatePending()) {
    EndingGuard guard;
    ShutDown("N");
  }
}
