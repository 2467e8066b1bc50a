#include "interact/sysop_chat.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "interact/get_input.h"
#include "interact/input_state.h"
#include "interact/press_enter.h"
#include "interact/status_line.h"
#include "output/display_text.h"
#include "output/local_screen.h"
#include "output/output_state.h"
#include "output/screen_control.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process.h"
#include "runtime/door_clock.h"

namespace {

// What the interrupted input had when the sysop's key came, given back when the chat or the
// shell is over. The pending "no new line" of a continue prompt belongs to that input too: the
// prompts inside would use it up, and the chat's first line would then end without its line end.
struct Interrupted {
  std::unique_ptr<ScreenBuffer> screen;
  int16_t cursorRow = 0, cursorColumn = 0;
  std::string line;
  bool skipNewLine = false;
};

Interrupted SaveInterrupted(Door& door) {
  Interrupted saved;
  saved.screen = std::make_unique<ScreenBuffer>(ScrSave(0));
  saved.cursorRow = door.output.cursorRow;
  saved.cursorColumn = door.output.cursorColumn;
  saved.line = door.input.line;
  saved.skipNewLine = door.input.skipNewLine;
  door.input.skipNewLine = false;
  return saved;
}

void RestoreInterrupted(Door& door, const Interrupted& saved) {
  RepaintScreen(door, *saved.screen);
  door.output.cursorRow = saved.cursorRow;
  door.output.cursorColumn = saved.cursorColumn;
  MoveCursor(door, saved.cursorRow, saved.cursorColumn);
  SetInputLine(door, saved.line);
  door.input.skipNewLine = saved.skipNewLine;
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

const TextStyle kWhite{.foreground = 15, .background = 0};

}  // namespace

void SysopShell(Door& door) {
  Interrupted saved = SaveInterrupted(door);
  NewLines(door, 1);
  DisplayText(door, door.session.texts.shellLeft, TextStyle{.foreground = 12}, Placement{.newLineAfter = true});
  NewLines(door, 1);

  // The page keeps what the caller sees meanwhile (the monitors show it); the terminal is drawn
  // again from it when the shell gives it back.
  RunShellOnConsole();

  MarkActivity(door);         // the stay in the shell is no idle time of the caller's
  UpdateStatusFigures(door);  // the clear's status line counts the minutes in the shell
  ClearScreen(door, 0);
  NewLines(door, 2);
  DisplayText(door, door.session.texts.shellBack, TextStyle{.foreground = 11},
              Placement{.newLineAfter = true, .centre = true});
  PressEnter(door);
  RestoreInterrupted(door, saved);
}

void SysopChat(Door& door) {
  OutputState& out = door.output;
  const bool screenWas = door.session.sysop.screenOn;
  OutputSetScreenOn(door, true);  // a chat is always on show at the sysop's terminal
  Interrupted saved = SaveInterrupted(door);

  UpdateStatusFigures(door);
  ClearScreen(door, 0);
  DisplayText(door, FillText(door.session.texts.chatStarted, "TIME", TimeOfDayHHMM()), kWhite,
              Placement{.row = out.cursorRow, .column = out.cursorColumn, .newLineAfter = true});
  // The chat's minutes are clock minutes (10:00:59 to 10:01:01 is one), counted on the
  // monotonic clock from the wall clock's second now.
  const MinuteMark start = MinuteMarkNow();
  door.input.chatActive = true;
  out.cursorRow = 3;
  out.cursorColumn = 1;
  ScreenSetCursor(3, 1);

  const InputRequest chatLine{.maxLength = 0, .foreground = 10, .background = 0, .echo = true};
  std::string line;
  do {
    line = GetInput(door, chatLine);
    ScreenSetCursor(out.cursorRow, out.cursorColumn);
  } while (line != std::string(1, kEscapeChar));

  SetInputLine(door, "");
  NewLines(door, 2);
  DisplayText(door, FillText(door.session.texts.chatEnded, "TIME", TimeOfDayHHMM()), kWhite,
              Placement{.row = out.cursorRow, .column = out.cursorColumn, .newLineAfter = true});
  const int64_t chatMinutes = MinutesCrossed(start, ClockMonotonicMs());
  int16_t& adjust = door.session.time.timeAdjust;
  adjust = static_cast<int16_t>(std::max<int64_t>(adjust - chatMinutes, INT16_MIN));
  StatusLine(door);

  door.input.chatActive = false;
  OutputSetScreenOn(door, screenWas);
  PressEnter(door);
  RestoreInterrupted(door, saved);
}

void RepaintScreen(Door& door, const ScreenBuffer& buffer) {
  ClearScreen(door, 0);
  struct Colours {
    int16_t foreground = 0, background = 0;
    bool blink = false;
    bool operator==(const Colours&) const = default;
  };
  auto colours = [](uint16_t cell) {
    const CellColours unpacked = UnpackAttr(static_cast<int16_t>(cell >> 8));
    Colours c{unpacked.foreground, unpacked.background, false};
    if (c.foreground > 15) {
      c.foreground = static_cast<int16_t>(c.foreground - 16);
      c.blink = true;
    }
    return c;
  };
  auto style = [](const Colours& c) {
    return TextStyle{.foreground = c.foreground, .background = c.background, .blink = c.blink};
  };
  // The first comparison is with cell 1's colours as the attribute gives them and no blink, so
  // a blinking first cell is written on its own.
  const CellColours first = UnpackAttr(static_cast<int16_t>(buffer[0] >> 8));
  Colours last{first.foreground, first.background, false};
  std::string run;
  constexpr int kRows = 23;
  for (int cell = 1; cell <= kRows * kScreenColumns; ++cell) {
    const uint16_t value = buffer[cell - 1];
    const char ch = static_cast<char>(value & 0xFF);
    const Colours now = colours(value);
    if (now == last) {
      run += ch;
    } else {
      DisplayText(door, run, style(last));
      DisplayText(door, std::string(1, ch), style(now));
      run.clear();
    }
    last = now;
    if (cell % kScreenColumns == 0) {
      DisplayText(door, run, style(now), Placement{.newLineAfter = cell / kScreenColumns != kRows});
      run.clear();
    }
  }
}
