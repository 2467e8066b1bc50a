#include "output/screen_control.h"

#include "dropfiles/door_session.h"
#include "interact/status_line.h"
#include "output/display_text.h"
#include "platform/screen.h"

namespace {

constexpr const char* kForegroundParts[16] = {
    "[0;30;", "[0;34;", "[0;32;", "[0;36;", "[0;31;", "[0;35;", "[0;33;", "[0;37;",
    "[1;30;", "[1;34;", "[1;32;", "[1;36;", "[1;31;", "[1;35;", "[1;33;", "[1;37;",
};
constexpr const char* kBackgroundParts[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};

}  // namespace

void AnsiColor(int16_t foreground, int16_t background, std::string& foregroundPart, std::string& backgroundPart) {
  foregroundPart = "\x1b";
  if (session.ansiOn == 0) {
    foregroundPart += kForegroundParts[15];
    backgroundPart = kBackgroundParts[0];
    return;
  }
  // Out-of-range numbers fall back to white on black, as the boards' own writers do.
  foregroundPart += kForegroundParts[foreground >= 0 && foreground <= 15 ? foreground : 15];
  backgroundPart = kBackgroundParts[background >= 0 && background <= 7 ? background : 0];
}

std::string AnsiColorSequence(int16_t foreground, int16_t background) {
  std::string foregroundPart, backgroundPart;
  AnsiColor(foreground, background, foregroundPart, backgroundPart);
  return foregroundPart + backgroundPart;
}

void ClearScreen(int16_t& background) {
  session.cursorRow = 1;
  session.cursorColumn = 1;

  if (background >= 32) background = 0;
  else if (background >= 24) background -= 24;
  else if (background >= 16) background -= 16;
  else if (background >= 8) background -= 8;

  const std::string clear = AnsiColorSequence(15, background) + "\x1b[2J";
  if (session.localMode == 0) SendToCaller(session.ansiDetected == -1 ? std::string_view(clear) : std::string_view("\f"));
  if (session.screenOn == -1) {
    ScreenSetCursor(1, 1);
    ConsoleWrite(clear + "\r\n");
  }
  // The status rows are redrawn (and the caller's time recomputed) even with the local screen off.
  StatusLine();
}

void ClearScreen(int16_t&& background) {
  int16_t value = background;
  ClearScreen(value);
}
