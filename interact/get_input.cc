#include "interact/get_input.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "interact/check_time.h"
#include "interact/hot_keys.h"
#include "interact/input_state.h"
#include "interact/status_line.h"
#include "output/display_text.h"
#include "output/local_screen.h"
#include "output/output_state.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "platform/wait.h"
#include "runtime/carrier_watch.h"

namespace {

constexpr size_t kWrapLines = 20;
// The longest line kept; characters past it are dropped, so an endless line without Enter
// cannot grow without bound once wrapping has stopped.
constexpr size_t kMaxTypedLength = 32767;
// The status refresh waits for a second of the wall clock, which can run a hair apart from the
// monotonic clock that the sleep counts: a little to spare, so the wake never falls just short.
constexpr int64_t kWakeMarginMs = 2;
constexpr int kRefreshEverySeconds = 30;
constexpr uint8_t kBackspace = 8, kEnter = 13, kDelete = 127;

// What one call keeps while it runs; the line itself is door.input.line, so that a chat or shell
// started from this call can hand it back.
struct InputCall {
  const InputRequest& request;
  std::array<std::string, kWrapLines> wrapped{};
  size_t wrappedCount = 0;
  size_t wrappedLength = 0;
  int16_t startColumn = 0;
  int32_t refreshedSecond = -1;  // the second of the day whose status refresh this call has run
};

// One keystroke of one side: a pass takes one.
struct Keystroke {
  std::optional<uint8_t> callerByte;
  std::optional<KeyEvent> key;
  KeyOrigin origin = KeyOrigin::Console;  // of the key
};

size_t TypedLength(const Door& door, const InputCall& call) { return door.input.line.size() + call.wrappedLength; }

// The character a local key types: the key's own byte for a character, Enter and Backspace;
// none for the other keys (Esc included), which are hot keys only.
std::optional<uint8_t> TypedByte(const KeyEvent& key) {
  switch (key.key) {
    case Key::Char: return static_cast<uint8_t>(key.ch);
    case Key::Enter: return kEnter;
    case Key::Backspace: return kBackspace;
    default: return std::nullopt;
  }
}

void Backspace(Door& door, InputCall& call) {
  OutputState& out = door.output;
  std::string line = door.input.line;
  if (!line.empty()) {
    const CursorPlace place = LocalBackspace();
    out.cursorRow = place.row;
    out.cursorColumn = place.column;
    if (CallerOnLine(door)) SendToCaller(door, "\b \b");
    line.pop_back();
    SetInputLine(door, line);
    ScreenSetCursor(out.cursorRow, out.cursorColumn);
    ScreenShowCursor(true);
  }
  if (line.empty() && call.wrappedCount > 0) {
    SetInputLine(door, call.wrapped[--call.wrappedCount]);
    call.wrappedLength = 0;
    for (size_t i = 0; i < call.wrappedCount; ++i) call.wrappedLength += call.wrapped[i].size();
    out.cursorRow = static_cast<int16_t>(out.cursorRow - 1);
    const int first = call.wrappedCount == 0 ? call.startColumn : 1;
    out.cursorColumn = static_cast<int16_t>(door.input.line.size() + first);
    MoveCursor(door, out.cursorRow, out.cursorColumn);
  }
}

// Moves the last word to the next line once the echo has reached the right edge. After twenty
// wrapped lines wrapping stops and further characters stay at column 80.
void WordWrap(Door& door, InputCall& call) {
  if (call.wrappedCount >= kWrapLines) return;
  const std::string line = door.input.line;
  const size_t blank = line.rfind(' ');
  if (blank == std::string::npos) return;
  const size_t p = blank + 1, n = line.size();
  const std::string tail = line.substr(p);
  call.wrapped[call.wrappedCount++] = line.substr(0, p);
  call.wrappedLength += p;
  OutputState& out = door.output;
  out.cursorColumn = static_cast<int16_t>(static_cast<int>(p) + out.cursorColumn - static_cast<int>(n));
  const TextStyle style{.foreground = call.request.foreground, .background = call.request.background, .literal = true};
  DisplayText(door, std::string(n - p, ' '), style,
              Placement{.row = out.cursorRow, .column = out.cursorColumn, .newLineAfter = true});
  DisplayText(door, tail, style, Placement{.row = out.cursorRow, .column = out.cursorColumn});
  SetInputLine(door, tail);
}

// Returns true when the character finished the input (maxLength reached).
bool Accept(Door& door, InputCall& call, char taken) {
  if (TypedLength(door, call) >= kMaxTypedLength) return false;
  MarkActivity(door);
  const InputRequest& request = call.request;
  if (request.echo) {
    // The caller's own typing is shown as typed: no markup.
    DisplayText(door, std::string(1, taken),
                TextStyle{.foreground = request.foreground, .background = request.background, .literal = true});
  }
  SetInputLine(door, door.input.line + taken);
  if (door.output.cursorColumn >= 80) WordWrap(door, call);
  return request.maxLength > 0 && TypedLength(door, call) >= static_cast<size_t>(request.maxLength);
}

std::string Finish(Door& door, InputCall& call) {
  InputState& input = door.input;
  if (input.skipNewLine) {
    input.skipNewLine = false;
  } else {
    NewLines(door, 1);
  }
  if (call.wrappedCount > 0) {
    std::string whole;
    for (size_t i = 0; i < call.wrappedCount; ++i) whole += call.wrapped[i];
    SetInputLine(door, whole + input.line);
  }
  return input.line;
}

// The keystroke of this pass. A sysop's key held from the pass before goes first; otherwise both
// sides are read, and when both typed, the caller's byte is taken (it came over the line, so it
// was typed first) and the sysop's key is held for the next pass. The line is read before its
// hang-up is acted on, so that what the caller typed before the line dropped still counts; the
// hang-up is acted on in a pass that found the line empty.
Keystroke NextKeystroke(Door& door) {
  InputState& input = door.input;
  Keystroke taken;
  if (input.heldKey) {
    taken.key = input.heldKey;
    taken.origin = input.heldKeyOrigin;
    input.heldKey.reset();
    return taken;
  }
  const bool onLine = CallerOnLine(door);
  const uint8_t byte = onLine ? SerialRead() : 0;
  if (byte == 0) {
    CarrierWatchPoll(door);
    if (onLine && SerialCarrierLost()) CarrierLost(door);
  }
  const std::optional<KeyEvent> key = KeyboardRead();
  const KeyOrigin origin = KeyboardLastOrigin();
  if (byte != 0) taken.callerByte = byte;
  if (key && taken.callerByte) {
    input.heldKey = key;
    input.heldKeyOrigin = origin;
  } else {
    taken.key = key;
    taken.origin = origin;
  }
  return taken;
}

// The status line is redrawn once in every second of the wall clock that is a multiple of 30.
// Returns true when it ran.
bool RefreshTick(Door& door, InputCall& call) {
  const ClockTime wall = ClockNow();
  const int32_t second = wall.hour * 3600 + wall.minute * 60 + wall.second;
  if (second % kRefreshEverySeconds != 0 || second == call.refreshedSecond) return false;
  call.refreshedSecond = second;
  StatusLine(door);
  return true;
}

// The time left is recomputed at the minute of the door's time that brings it under the limit,
// so CheckTime acts on it then, even where that minute and the status refresh have come apart.
bool TimeLimitTick(Door& door) {
  const int64_t at = TimeLimitDeadline(door, ClockMonotonicMs());
  if (at < 0 || ClockMonotonicMs() < at || door.session.time.timeRemaining < 2) return false;
  UpdateStatusFigures(door);
  return door.session.time.timeRemaining < 2;
}

// Sleeps until a byte or a key comes, a signal is pending, or the earliest moment at which a
// check could act: the next status refresh, the inactivity limit or a refresh window of the
// line, the minute that brings the time left under its limit.
void WaitForNextPass(Door& door) {
  const int64_t now = ClockMonotonicMs();
  const ClockTime wall = ClockNow();
  const int64_t toRefresh =
      int64_t{kRefreshEverySeconds - wall.second % kRefreshEverySeconds} * 1000 - wall.millisecond + kWakeMarginMs;
  int64_t deadline = std::min(now + toRefresh, CheckTimeNextDeadline(door, now));
  const int64_t limitAt = TimeLimitDeadline(door, now);
  if (limitAt > now) deadline = std::min(deadline, limitAt);
  if (deadline <= now) return;
  PlatformWait(deadline - now, CallerOnLine(door) && SerialIsOpen(), true);
}

}  // namespace

std::string GetInput(Door& door, const InputRequest& request) {
  InputCall call{request};
  SetInputLine(door, "");
  MarkActivity(door);
  call.startColumn = door.output.cursorColumn;
  DisplayText(door, request.prompt, TextStyle{.foreground = request.foreground, .background = request.background},
              Placement{.row = request.row, .column = request.column});

  for (;;) {
    CheckTime(door);
    bool acted = RefreshTick(door, call);
    acted = TimeLimitTick(door) || acted;

    const Keystroke keystroke = NextKeystroke(door);
    std::optional<uint8_t> typed;
    if (keystroke.callerByte) {
      // Most callers' terminals send DEL for their backspace key; it is no text for a caller.
      typed = *keystroke.callerByte == kDelete ? kBackspace : *keystroke.callerByte;
    } else if (keystroke.key) {
      typed = TypedByte(*keystroke.key);
    }

    if (typed == kBackspace) {
      Backspace(door, call);
    } else if (typed == kEnter) {
      return Finish(door, call);
    } else if (typed && *typed > 31) {
      // Control characters other than Backspace and Enter are no text; codes above 127 are the
      // PC character set's letters and signs (a UTF-8 caller's are decoded into them by the line).
      if (Accept(door, call, static_cast<char>(*typed))) return Finish(door, call);
    }

    if (keystroke.key) {
      MarkActivity(door);
      if (HotKey(door, *keystroke.key, keystroke.origin)) return door.input.line;
    }

    // A pass that took a keystroke or changed the figures is followed at once by the next.
    if (!keystroke.callerByte && !keystroke.key && !acted) WaitForNextPass(door);
  }
}
