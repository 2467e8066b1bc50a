#include "interact/check_time.h"

#include <string>

#include "dropfiles/door_session.h"
#include "output/display_text.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "runtime/carrier_watch.h"
#include "runtime/door_clock.h"
#include "runtime/shutdown.h"

namespace {

constexpr int32_t kSecondsPerDay = 86400;

bool InRefreshWindow(int32_t idle) { return (idle >= 50 && idle <= 55) || (idle >= 110 && idle <= 115); }

// Closes and reopens an idle modem line. Only a tty device can take that: closing a caller on
// standard input/output or on an inherited descriptor would hang the caller up, so those lines
// are left alone.
void RefreshPort() {
  if (!SerialIsReopenable()) return;
  CarrierWatchDisarm();
  SerialClose();
  WaitSeconds(2);
  SerialOpen(session.comPort, session.comIrq, 8, 'N', 0, true);
  if (SerialCarrierLost()) CarrierLost();
  CarrierWatchArm();
}

}  // namespace

void CheckTime(int32_t& lastActivity) {
  int32_t now = SecondsOfDay();
  if (lastActivity < 1) lastActivity = now;
  int32_t idle = now - lastActivity;
  if (idle < 0) idle += kSecondsPerDay;
  if (session.inactivityTimeoutSeconds < 60) session.inactivityTimeoutSeconds = 300;
  const int limit = session.inactivityTimeoutSeconds;

  if (idle > limit) {
    NewLines(2);
    std::string message = "Keyboard timeout after " + std::to_string(limit / 60) + "." +
                          std::to_string((limit % 60) * 100 / 60) + " minutes . . .";
    DisplayText(message, 12, 0, 0, 1, 0, 0, 1, 1, 0);
    WaitSeconds(3);
    ShutDown("Y");
  }
  if (session.timeRemaining < 2) {
    NewLines(1);
    DisplayText(std::string_view("Sorry, but your time has expired!"), 12, 0, 0, 1, 0, 0, 1, 1, 0);
    ShutDown("Y");
  }

  ScreenSetCursor(session.cursorRow < 1 ? 1 : session.cursorRow, session.cursorColumn < 1 ? 1 : session.cursorColumn);

  if (session.localMode == 0 && InRefreshWindow(idle)) RefreshPort();
}
