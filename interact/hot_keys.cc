#include "interact/hot_keys.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "dropfiles/door_session.h"
#include "interact/status_line.h"
#include "interact/sysop_chat.h"
#include "platform/screen.h"
#include "runtime/shutdown.h"

namespace {

// A key held down repeats; the figures stop at their range instead of wrapping round, which
// would turn a generous sysop's extra minutes into none at all.
void AddTimeAdjust(int change) {
  session.timeAdjust = static_cast<int16_t>(std::clamp<int>(session.timeAdjust + change, INT16_MIN, INT16_MAX));
}

void AddSecurityLevel(int change) {
  int64_t level = static_cast<int64_t>(session.securityLevel) + change;
  session.securityLevel = static_cast<int32_t>(std::clamp<int64_t>(level, INT32_MIN, INT32_MAX));
}

void ToggleSwitch(int16_t& sysopSwitch) {
  sysopSwitch = sysopSwitch == -1 ? 0 : -1;
  session.helpLineShown = 0;
  StatusHelp();
}

// Alt+X and Alt+N: the PCBoard sysop flag, which only the PCBoard families carry back.
void ToggleExitFlag(char letter) {
  if (session.dropFileKind == kKindPcboardSys || session.dropFileKind == kKindUsersSys) {
    const bool set = session.sysopExitFlag.size() == 1 && session.sysopExitFlag[0] == letter;
    session.sysopExitFlag.assign(1, set ? ' ' : letter);
  }
  if (session.screenOn == -1) StatusLine();
}

}  // namespace

void DisplaySwitch() {
  if (session.screenOn != 0) {
    session.screenOn = 0;
    ScreenSetTextArea(1, 25);
    ScreenSetColor(7, 0);
    ScreenSetCursor(1, 1);
    ScreenShowCursor(false);
    ScreenClear();
    return;
  }
  session.screenOn = -1;
  ScreenSetTextArea(1, 25);
  ScreenSetCursor(24, 1);
  ScreenShowCursor(true);
  const std::string blanks(kScreenColumns, ' ');
  ScreenWriteAt(24, 1, blanks, 0x70);
  ScreenWriteAt(25, 1, blanks, 0x70);
  ScreenSetColor(7, 0);
  ScreenSetTextArea(1, 23);
  ScreenSetCursor(1, 1);
  ScreenShowCursor(true);
  StatusLine();
}

bool HotKey(int16_t code) {
  switch (code) {
    case kKeyUp:
      AddTimeAdjust(-5);
      StatusLine();
      break;
    case kKeyDown:
      AddTimeAdjust(5);
      StatusLine();
      break;
    case kKeyLeft:
      AddSecurityLevel(-1);
      StatusLine();
      break;
    case kKeyRight:
      AddSecurityLevel(1);
      StatusLine();
      break;
    case kKeyHome:
      StatusHelp();
      break;
    case kKeyF3:
      ToggleSwitch(session.printerOn);
      break;
    case kKeyF4:
      ToggleSwitch(session.pageBell);
      break;
    case kKeyF5:
      SysopShell();
      break;
    case kKeyF7:
      ToggleSwitch(session.callerAlarm);
      break;
    case kKeyF8:
      ShutDown("Y");
    case kKeyF9:
      DisplaySwitch();
      break;
    case kKeyF10:
      if (session.chatActive == 0) SysopChat();
      break;
    case kKeyAltX:
      ToggleExitFlag('X');
      break;
    case kKeyAltN:
      ToggleExitFlag('N');
      break;
    case kKeyEsc:
      if (session.chatActive == 1) {
        session.inputResult.assign(1, kEscapeChar);
        return true;
      }
      break;
    default:
      break;
  }
  return false;
}
