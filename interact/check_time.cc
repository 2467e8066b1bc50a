#include "interact/check_time.h"

#include <algorithm>
#include <string>

#include "interact/input_state.h"
#include "output/display_text.h"
#include "output/output_state.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "runtime/carrier_watch.h"
#include "runtime/door_clock.h"

namespace {

constexpr int16_t kDefaultLimitSeconds = 300;

struct Window {
  int64_t first, last;  // idle seconds, both included
};
// The idle times at which a modem line is closed and opened again.
constexpr Window kRefreshWindows[] = {{50, 55}, {110, 115}};

bool InRefreshWindow(int64_t idle) {
  return std::any_of(std::begin(kRefreshWindows), std::end(kRefreshWindows),
                     [idle](const Window& w) { return idle >= w.first && idle <= w.last; });
}

// Only a tty device can take a close and reopen: closing a caller on standard input/output or
// on an inherited descriptor would hang the caller up, so those lines are left alone.
bool RefreshesLine(const Door& door) { return !door.session.caller.localMode && SerialIsReopenable(); }

void RefreshPort(Door& door) {
  CarrierWatchDisarm(door);
  SerialClose();
  WaitSeconds(door, 2);
  SerialOpen(LineDescriptionOf(door.lines, door.session.caller.comPort));
  if (SerialCarrierLost()) CarrierLost(door);
  CarrierWatchArm(door);
}

int16_t Limit(Door& door) {
  int16_t& limit = door.session.config.inactivityTimeoutSeconds;
  if (limit < 60) limit = kDefaultLimitSeconds;
  return limit;
}

}  // namespace

void CheckTime(Door& door) {
  if (!door.input.lastActivityMs) MarkActivity(door);
  const int64_t idle = IdleSeconds(door, ClockMonotonicMs());
  const int limit = Limit(door);

  if (idle > limit) {
    NewLines(door, 2);
    const std::string minutes = std::to_string(limit / 60) + "." + std::to_string((limit % 60) * 100 / 60);
    const std::string message = FillText(door.session.texts.keyboardTimeout, "MINUTES", minutes);
    DisplayText(door, message, TextStyle{.foreground = 12, .bell = true},
                Placement{.newLineAfter = true, .centre = true});
    WaitSeconds(door, 3);
    ShutDown(door, Farewell::Yes);
  }
  if (door.session.time.timeRemaining < 2) {
    NewLines(door, 1);
    DisplayText(door, door.session.texts.timeExpired, TextStyle{.foreground = 12, .bell = true},
                Placement{.newLineAfter = true, .centre = true});
    ShutDown(door, Farewell::Yes);
  }

  ScreenSetCursor(std::max<int>(door.output.cursorRow, 1), std::max<int>(door.output.cursorColumn, 1));

  if (RefreshesLine(door) && InRefreshWindow(idle)) RefreshPort(door);
}

int64_t CheckTimeNextDeadline(const Door& door, int64_t nowMs) {
  if (!door.input.lastActivityMs) return nowMs;
  const int64_t mark = *door.input.lastActivityMs;
  const int16_t set = door.session.config.inactivityTimeoutSeconds;
  const int limit = set < 60 ? kDefaultLimitSeconds : set;
  // The limit counts whole seconds: past it means limit + 1 of them begun.
  int64_t deadline = mark + (int64_t{limit} + 1) * 1000;
  if (RefreshesLine(door)) {
    for (const Window& window : kRefreshWindows) {
      const int64_t from = mark + window.first * 1000, to = mark + (window.last + 1) * 1000;
      if (nowMs < to) deadline = std::min(deadline, std::max(from, nowMs));
    }
  }
  return deadline;
}
