#include "interact/sysop_chat.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dropfiles/door_session.h"
#include "interact/get_input.h"
#include "interact/hot_keys.h"
#include "interact/press_enter.h"
#include "interact/status_line.h"
#include "output/ScrSave.h"
#include "output/display_text.h"
#include "output/local_screen.h"
#include "output/screen_control.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "runtime/door_clock.h"

namespace {

// What the interrupted input had when the sysop's key came, given back when the chat or the
// shell is over. The pending "no new line" of a continue prompt belongs to that input too: the
// prompts inside would use it up, and the chat's first line would then end without its line end.
struct Interrupted {
  std::unique_ptr<ScreenBuffer> screen = std::make_unique<ScreenBuffer>();
  int16_t cursorRow = 0, cursorColumn = 0;
  std::string inputResult;
  int16_t skipInputNewLine = 0;
};

Interrupted SaveInterrupted() {
  Interrupted saved;
  ScrSave(*saved.screen, 0, 1);
  saved.cursorRow = session.cursorRow;
  saved.cursorColumn = session.cursorColumn;
  saved.inputResult = session.inputResult;
  saved.skipInputNewLine = session.skipInputNewLine;
  session.skipInputNewLine = 0;
  return saved;
}

void RestoreInterrupted(const Interrupted& saved) {
  RepaintScreen(*saved.screen);
  session.cursorRow = saved.cursorRow;
  session.cursorColumn = saved.cursorColumn;
  DisplayText(std::string_view(), 15, 0, 0, 0, session.cursorRow, session.cursorColumn, 0, 0, 0);
  session.inputResult = saved.inputResult;
  session.skipInputNewLine = saved.skipInputNewLine;
}

void RunShellOnConsole() {
  ConsoleSuspend();
  try {
    ProcessRunShell();
  } catch (...) {
    ConsoleResume();
    throw;
  }
  ConsoleResume();
}

}  // namespace

void SysopShell() {
  Interrupted saved = SaveInterrupted();
  NewLines(1);
  DisplayText(std::string_view("Sysop has exited to DOS ..."), 12, 0, 0, 0, 0, 0, 1, 0, 0);
  NewLines(1);

  ScreenSetTextArea(1, 25);
  ScreenClear();
  RunShellOnConsole();
  ScreenClear();

  session.lastActivitySecond = SecondsOfDay();
  ClearScreen(0);
  NewLines(2);
  DisplayText(std::string_view("I'm back. Thanks for waiting!"), 11, 0, 0, 0, 0, 0, 1, 1, 0);
  PressEnter();
  RestoreInterrupted(saved);
}

void SysopChat() {
  const int16_t screenWas = session.screenOn;
  session.screenOn = -1;
  Interrupted saved = SaveInterrupted();

  ClearScreen(0);
  DisplayText("Sysop CHAT active at " + TimeOfDayHHMM(), 15, 0, 0, 0, session.cursorRow, session.cursorColumn, 1, 0,
              0);
  const int startMinute = MinuteOfDay();
  session.chatActive = 1;
  session.cursorRow = 3;
  session.cursorColumn = 1;
  ScreenSetCursor(3, 1);

  do {
    GetInput(0, 10, 0, "", 0, 0, 1);
    ScreenSetCursor(session.cursorRow, session.cursorColumn);
  } while (session.inputResult != std::string(1, kEscapeChar));

  session.inputResult.clear();
  NewLines(2);
  DisplayText("Sysop CHAT ended at " + TimeOfDayHHMM(), 15, 0, 0, 0, session.cursorRow, session.cursorColumn, 1, 0,
              0);
  int chatMinutes = MinuteOfDay() - startMinute;
  if (chatMinutes < 0) chatMinutes += 1440;
  session.timeAdjust = static_cast<int16_t>(std::max<int>(session.timeAdjust - chatMinutes, INT16_MIN));
  StatusLine();

  session.chatActive = 0;
  session.screenOn = screenWas;
  if (session.screenOn == 0) {
    ScreenSetColor(7, 0);
    ScreenSetTextArea(1, 25);
    ScreenClear();
  }
  PressEnter();
  RestoreInterrupted(saved);
}

void RepaintScreen(const ScreenBuffer& buffer) {
  ClearScreen(0);
  auto colours = [](uint16_t cell, int16_t& foreground, int16_t& background, int16_t& blink) {
    UnpackAttr(foreground, background, static_cast<int16_t>(cell >> 8));
    blink = 0;
    if (foreground > 15) {
      foreground = static_cast<int16_t>(foreground - 16);
      blink = 1;
    }
  };
  // The first comparison is with cell 1's colours as the attribute gives them and no blink, so
  // a blinking first cell is written on its own.
  int16_t lastForeground = 0, lastBackground = 0, lastBlink = 0;
  UnpackAttr(lastForeground, lastBackground, static_cast<int16_t>(buffer[0] >> 8));
  std::string run;
  constexpr int kRows = 23;
  for (int cell = 1; cell <= kRows * kScreenColumns; ++cell) {
    const uint16_t value = buffer[cell - 1];
    const char ch = static_cast<char>(value & 0xFF);
    int16_t foreground = 0, background = 0, blink = 0;
    colours(value, foreground, background, blink);
    if (foreground == lastForeground && background == lastBackground && blink == lastBlink) {
      run += ch;
    } else {
      DisplayText(run, lastForeground, lastBackground, lastBlink, 0, 0, 0, 0, 0, 0);
      DisplayText(std::string(1, ch), foreground, background, blink, 0, 0, 0, 0, 0, 0);
      run.clear();
    }
    lastForeground = foreground;
    lastBackground = background;
    lastBlink = blink;
    if (cell % kScreenColumns == 0) {
      const int16_t newLine = cell / kScreenColumns == kRows ? 0 : 1;
      DisplayText(run, foreground, background, blink, 0, 0, 0, newLine, 0, 0);
      run.clear();
    }
  }
}
