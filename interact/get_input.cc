#include "interact/get_input.h"

#include <array>
#include <cstdint>
#include <string>

#include "dropfiles/door_session.h"
#include "interact/check_time.h"
#include "interact/hot_keys.h"
#include "interact/status_line.h"
#include "output/display_text.h"
#include "output/local_screen.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "platform/wait.h"
#include "runtime/carrier_watch.h"
#include "runtime/door_clock.h"

namespace {

constexpr size_t kWrapLines = 20;
// The longest text the session record holds; characters past it are dropped, so an endless
// line without Enter cannot grow without bound once wrapping has stopped.
constexpr size_t kMaxTypedLength = 32767;
// Sleeping to the next whole second, with a little to spare so that a clock that runs a
// hair apart from the sleep's own never wakes us just short of the second.
constexpr int64_t kWakeMarginMs = 2;

// What one call keeps while it runs; the line itself is session.inputResult, so that a chat or
// shell started from this call can hand it back.
struct InputCall {
  int16_t maxLength = 0, foreground = 0, background = 0, echo = 0;
  std::array<std::string, kWrapLines> wrapped{};
  size_t wrappedCount = 0;
  size_t wrappedLength = 0;
  int16_t startColumn = 0;
  bool tick = false;
};

uint8_t FirstByte(const std::string& key) { return key.empty() ? 0 : static_cast<uint8_t>(key[0]); }
bool Printable(uint8_t byte) { return byte > 31 && byte <= 127; }
size_t TypedLength(const InputCall& call) { return session.inputResult.size() + call.wrappedLength; }

// The output position one cell back, as the local backspace moves the local cursor; used when
// the local display is off, so the caller's next echo still lands where the caller's cursor is.
void StepBack(int16_t& row, int16_t& column) {
  if (column > 1) {
    --column;
  } else if (row > 1) {
    --row;
    column = kScreenColumns;
  }
}

void Backspace(InputCall& call) {
  std::string& line = session.inputResult;
  if (!line.empty()) {
    if (session.screenOn == -1) {
      LocalBackspace(session.cursorRow, session.cursorColumn);
    } else {
      StepBack(session.cursorRow, session.cursorColumn);
    }
    if (session.localMode == 0) SendToCaller("\b \b");
    line.pop_back();
    ScreenSetCursor(session.cursorRow, session.cursorColumn);
    ScreenShowCursor(true);
  }
  if (line.empty() && call.wrappedCount > 0) {
    line = call.wrapped[--call.wrappedCount];
    call.wrappedLength = 0;
    for (size_t i = 0; i < call.wrappedCount; ++i) call.wrappedLength += call.wrapped[i].size();
    session.cursorRow = static_cast<int16_t>(session.cursorRow - 1);
    int first = call.wrappedCount == 0 ? call.startColumn : 1;
    session.cursorColumn = static_cast<int16_t>(line.size() + first);
    DisplayText(std::string_view(), 15, 0, 0, 0, session.cursorRow, session.cursorColumn, 0, 0, 0);
  }
}

// Moves the last word to the next line once the echo has reached the right edge. After twenty
// wrapped lines wrapping stops and further characters stay at column 80.
void WordWrap(InputCall& call) {
  if (call.wrappedCount >= kWrapLines) return;
  std::string& line = session.inputResult;
  size_t blank = line.rfind(' ');
  if (blank == std::string::npos) return;
  size_t p = blank + 1, n = line.size();
  std::string tail = line.substr(p);
  call.wrapped[call.wrappedCount++] = line.substr(0, p);
  call.wrappedLength += p;
  session.cursorColumn = static_cast<int16_t>(static_cast<int>(p) + session.cursorColumn - static_cast<int>(n));
  session.literalNextWrite = 1;
  DisplayText(std::string(n - p, ' '), call.foreground, call.background, 0, 0, session.cursorRow,
              session.cursorColumn, 1, 0, 0);
  session.literalNextWrite = 1;
  DisplayText(tail, call.foreground, call.background, 0, 0, session.cursorRow, session.cursorColumn, 0, 0, 0);
  line = tail;
}

// Returns true when the character finished the input (maxLength reached).
bool Accept(InputCall& call, char taken) {
  if (TypedLength(call) >= kMaxTypedLength) return false;
  session.lastActivitySecond = SecondsOfDay();
  session.literalNextWrite = 1;
  if (call.echo == 1) {
    DisplayText(std::string(1, taken), call.foreground, call.background, 0, 0, 0, 0, 0, 0, 0);
  }
  session.literalNextWrite = 0;
  session.inputResult += taken;
  if (session.cursorColumn >= 80) WordWrap(call);
  return call.maxLength > 0 && TypedLength(call) >= static_cast<size_t>(call.maxLength);
}

void Finish(InputCall& call) {
  if (session.skipInputNewLine == 1) {
    session.skipInputNewLine = 0;
  } else {
    NewLines(1);
  }
  if (call.wrappedCount > 0) {
    std::string whole;
    for (size_t i = 0; i < call.wrappedCount; ++i) whole += call.wrapped[i];
    session.inputResult = whole + session.inputResult;
  }
}

// Between passes: sleep until a byte or key arrives or the next whole second begins, the
// earliest moment at which the time checks or the status tick could act. A pass that began in
// an earlier second than now is followed at once, so every second still gets its pass.
void WaitForNextPass(int32_t passSecond) {
  if (SecondsOfDay() != passSecond) return;
  int64_t timeout = 1000 - ClockNow().millisecond + kWakeMarginMs;
  PlatformWait(timeout, session.localMode == 0 && SerialIsOpen(), true);
}

}  // namespace

int16_t KeyCode(const std::string& keyText) {
  unsigned first = keyText.size() > 0 ? static_cast<uint8_t>(keyText[0]) : 0;
  unsigned second = keyText.size() > 1 ? static_cast<uint8_t>(keyText[1]) : 0;
  return static_cast<int16_t>(static_cast<uint16_t>(first + 256 * second));
}

constexpr uint8_t kDelete = 127;

void GetInput(int16_t maxLength, int16_t foreground, int16_t background, const std::string& prompt, int16_t row,
              int16_t column, int16_t echo) {
  InputCall call;
  call.maxLength = maxLength;
  call.foreground = foreground;
  call.background = background;
  call.echo = echo;
  session.inputResult.clear();
  session.lastActivitySecond = SecondsOfDay();
  call.startColumn = session.cursorColumn;
  DisplayText(std::string_view(prompt), foreground, background, 0, 0, row, column, 0, 0, 0);

  for (;;) {
    int32_t passSecond = SecondsOfDay();
    CheckTime(session.lastActivitySecond);

    int32_t second = SecondsOfDay();
    if (second % 30 == 0) {
      if (!call.tick) {
        StatusLine();
        call.tick = true;
      }
    } else {
      call.tick = false;
    }

    CarrierWatchPoll();
    if (session.localMode == 0 && SerialCarrierLost()) CarrierLost();
    uint8_t remote = session.localMode == 0 ? SerialRead() : 0;
    // Most callers' terminals send DEL for their backspace key; it is no text for a caller.
    if (remote == kDelete) remote = 8;
    std::string local = KeyboardRead();
    uint8_t localByte = FirstByte(local);

    if (remote == 8 || localByte == 8) {
      Backspace(call);
    } else if (remote == 13 || localByte == 13) {
      Finish(call);
      return;
    } else if ((remote > 31 || localByte > 31) && remote <= 127 && localByte <= 127) {
      // The local key wins a pass that both sides typed in, but only a printable one: an
      // extended or control key is no text, and the caller's character is taken instead.
      char taken = static_cast<char>(local.size() == 1 && Printable(localByte) ? localByte : remote);
      if (Accept(call, taken)) {
        Finish(call);
        return;
      }
    }

    if (!local.empty()) {
      session.lastActivitySecond = SecondsOfDay();
      if (HotKey(KeyCode(local))) return;
    }

    if (remote == 0 && local.empty()) WaitForNextPass(passSecond);
  }
}
