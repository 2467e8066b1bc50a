#include "interact/hot_keys.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "interact/get_input.h"
#include "interact/input_state.h"
#include "interact/status_line.h"
#include "interact/sysop_chat.h"
#include "output/output_state.h"
#include "platform/console.h"
#include "platform/screen.h"
#include "runtime/status_figures.h"

namespace {

// A key held down repeats; the figures stop at their range instead of wrapping round, which
// would turn a generous sysop's extra minutes into none at all.
void AddTimeAdjust(Door& door, int change) {
  int16_t& adjust = door.session.time.timeAdjust;
  adjust = static_cast<int16_t>(std::clamp<int>(adjust + change, INT16_MIN, INT16_MAX));
  StatusLine(door);
}

void AddSecurityLevel(Door& door, int change) {
  int32_t& level = door.session.caller.securityLevel;
  level = static_cast<int32_t>(std::clamp<int64_t>(int64_t{level} + change, INT32_MIN, INT32_MAX));
  StatusLine(door);
}

// F3, F4, F7: the switch toggles and the help line shows its new setting.
void ToggleSwitch(Door& door, bool SysopSwitches::*which) {
  bool& sysopSwitch = door.session.sysop.*which;
  sysopSwitch = !sysopSwitch;
  DrawHelpRows(door, StatusFiguresOf(door));
}

// Alt+X and Alt+N: the PCBoard sysop flag, for the families that carry it back. A second press of
// the same key blanks it again.
void ToggleExitFlag(Door& door, SysopExitFlag letter) {
  if (FamilyEntryOf(door.drop.family).sysopExitFlag) {
    SysopExitFlag& flag = door.session.sysop.exitFlag;
    flag = flag == letter ? SysopExitFlag::Blank : letter;
  }
  StatusLine(door);
}

// F5 from a monitor: the shell would take over the door's own terminal, where the sysop at the
// monitor is not; the status row says so until its next refresh.
void ShellFromAMonitor(const Door& door) {
  std::string notice = door.session.texts.shellOnlyAtConsole;
  notice.resize(kScreenColumns, ' ');
  ScreenWriteAt(25, 1, notice, 0x70);
}

struct HotKeyEntry {
  Key key;
  bool (*act)(Door&, KeyOrigin);  // true: the key ends the current input
};

constexpr HotKeyEntry kHotKeys[] = {
    {Key::Up, [](Door& d, KeyOrigin) { return AddTimeAdjust(d, -5), false; }},  // five minutes more
    {Key::Down, [](Door& d, KeyOrigin) { return AddTimeAdjust(d, 5), false; }},
    {Key::Left, [](Door& d, KeyOrigin) { return AddSecurityLevel(d, -1), false; }},
    {Key::Right, [](Door& d, KeyOrigin) { return AddSecurityLevel(d, 1), false; }},
    {Key::Home, [](Door& d, KeyOrigin) { return StatusHelp(d), false; }},
    {Key::F3, [](Door& d, KeyOrigin) { return ToggleSwitch(d, &SysopSwitches::printerOn), false; }},
    {Key::F4, [](Door& d, KeyOrigin) { return ToggleSwitch(d, &SysopSwitches::pageBell), false; }},
    {Key::F5,
     [](Door& d, KeyOrigin origin) {
       if (origin == KeyOrigin::Monitor) {
         ShellFromAMonitor(d);
       } else {
         SysopShell(d);
       }
       return false;
     }},
    {Key::F7, [](Door& d, KeyOrigin) { return ToggleSwitch(d, &SysopSwitches::callerAlarm), false; }},
    {Key::F8, [](Door& d, KeyOrigin) -> bool { ShutDown(d, Farewell::Yes); }},  // the caller is dumped
    {Key::F9, [](Door& d, KeyOrigin) { return DisplaySwitch(d), false; }},
    {Key::F10,
     [](Door& d, KeyOrigin) {
       if (!d.input.chatActive) SysopChat(d);
       return false;
     }},
    {Key::AltX, [](Door& d, KeyOrigin) { return ToggleExitFlag(d, SysopExitFlag::Exit), false; }},
    {Key::AltN, [](Door& d, KeyOrigin) { return ToggleExitFlag(d, SysopExitFlag::Normal), false; }},
    {Key::Esc,
     [](Door& d, KeyOrigin) {
       // In a chat the sysop's Esc ends the line at once: no line end, no wrapped lines joined.
       if (!d.input.chatActive) return false;
       SetInputLine(d, std::string(1, kEscapeChar));
       return true;
     }},
};

}  // namespace

// The page is the caller's and is kept either way: only the sysop's terminal stops showing it
// (and shows that it is off), and shows it again as it stands now, with fresh status rows.
void DisplaySwitch(Door& door) {
  ConsoleSetDisplayOffMark(door.session.texts.statusRows.displayOff);
  OutputSetScreenOn(door, !door.session.sysop.screenOn);
  if (door.session.sysop.screenOn) StatusLine(door);
}

bool HotKey(Door& door, const KeyEvent& key, KeyOrigin origin) {
  for (const HotKeyEntry& entry : kHotKeys) {
    if (entry.key == key.key) return entry.act(door, origin);
  }
  return false;
}
