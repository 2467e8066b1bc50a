#include "output/screen_control.h"

#include <string_view>

#include "output/display_text.h"
#include "output/status_rows.h"
#include "platform/screen.h"

namespace {

constexpr const char* kForegroundParts[16] = {
    "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
    "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;",
};
constexpr const char* kBackgroundParts[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};

constexpr std::string_view kEraseDisplay = "\x1b[2J";  // ED 2: the whole screen
constexpr std::string_view kEraseLine = "\x1b[0K";     // EL 0: from the cursor to the line's end
constexpr std::string_view kNormal = "\x1b[0m";        // SGR 0: every attribute back to normal

}  // namespace

AnsiColorParts AnsiColor(const Screens& screens, int16_t foreground, int16_t background) {
  AnsiColorParts parts;
  parts.foreground = "\x1b";
  if (!screens.session.caller.ansiOn) {
    parts.foreground += kForegroundParts[15];
    parts.background = kBackgroundParts[0];
    return parts;
  }
  // Out-of-range numbers fall back to white on black, as the boards' own writers do.
  parts.foreground += kForegroundParts[foreground >= 0 && foreground <= 15 ? foreground : 15];
  parts.background = kBackgroundParts[background >= 0 && background <= 7 ? background : 0];
  return parts;
}

std::string AnsiColorSequence(const Screens& screens, int16_t foreground, int16_t background) {
  AnsiColorParts parts = AnsiColor(screens, foreground, background);
  return parts.foreground + parts.background;
}

int16_t ClearScreenBackground(int16_t background) {
  if (background >= 32) return 0;
  if (background >= 24) return static_cast<int16_t>(background - 24);
  if (background >= 16) return static_cast<int16_t>(background - 16);
  if (background >= 8) return static_cast<int16_t>(background - 8);
  return background;
}

void ClearScreen(Screens& screens, int16_t background) {
  OutputState& out = screens.output;
  out.cursorRow = 1;
  out.cursorColumn = 1;

  const std::string clear =
      AnsiColorSequence(screens, 15, ClearScreenBackground(background)) + std::string(kEraseDisplay);
  // A terminal without cursor positioning still clears on a form feed.
  if (CallerOnLine(screens))
    SendToCaller(screens, screens.session.caller.ansiDetected ? std::string_view(clear) : std::string_view("\f"));
  ScreenSetCursor(1, 1);
  ConsoleWrite(clear + "\r\n");
  RedrawStatusRows(screens);
}

void EndCallerColours(const Screens& screens) {
  // A terminal without cursor positioning was sent no colour, and would show the sequence.
  if (screens.session.caller.ansiDetected) SendToCaller(screens, kNormal);
}

void ClrEol(Screens& screens, int16_t row, int16_t column, int16_t background) {
  if (row < 1 || row > 23 || column < 1 || column > 80) return;

  const OutputState& out = screens.output;
  const std::string clear = AnsiColorSequence(screens, 15, background) + std::string(kEraseLine);
  // No line end after the clear: on row 23, the last of the text area, it would scroll the
  // page up a line that the caller's screen keeps. The cursor is placed again below.
  ScreenSetCursor(row, column);
  ConsoleWrite(clear);
  if (CallerOnLine(screens)) {
    // Moves the caller's cursor (and the tracked position) to the place first. The move carries
    // an SGR in black that its closing SGR 0 undoes.
    DisplayText(screens, std::string_view(), TextStyle{.foreground = 0}, Placement{.row = row, .column = column});
    SendToCaller(screens, clear);
  }
  DisplayText(screens, std::string_view(), TextStyle{.foreground = 0},
              Placement{.row = out.cursorRow, .column = out.cursorColumn});
  ScreenSetCursor(out.cursorRow, out.cursorColumn);
}
