#pragma once
// What the key input keeps between calls: the line of the last (or the current) input, the
// continue prompt's pending "no line end", the chat flag, the moment of the last
// activity, and a keystroke read in a pass that took the other side's.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/keyboard.h"
#include "runtime/door.h"
#include "session/time_budget.h"

struct InputState {
  std::string line;          // the line being typed, and the result of the last input after it
  bool skipNewLine = false;  // the next finish writes no line end (set by the continue prompt)
  bool chatActive = false;   // the sysop chat runs: F10 does nothing, the sysop's Esc ends a line
  // The last accepted character or sysop key, as the monotonic moment its wall-clock second
  // began (WallSecondStartMs); idle time counts whole seconds from it. Unset: CheckTime starts it.
  std::optional<int64_t> lastActivityMs;
  // Both sides typed in one pass: the caller's byte is taken and the sysop's key waits here for
  // the next pass (which may be the next input's first), so that neither side's key is lost.
  std::optional<KeyEvent> heldKey;
  KeyOrigin heldKeyOrigin = KeyOrigin::Console;  // where the held key came from
};

InputState& Input();
void InputReset();                                // a fresh state: the start of a run or of a test
void MarkActivity();                              // the caller or the sysop did something now
void SetInputLine(Door& door, std::string line);  // the line, and the output's note of a lone Enter

// The monotonic moment at which the wall clock's current second began. Marks taken from it count
// whole seconds and minutes as the wall clock ticks them (a key at 12:00:00.900 has been idle one
// second at 12:00:01.000), while a later step of the wall clock changes nothing.
int64_t WallSecondStartMs();
MinuteMark MinuteMarkNow();
int64_t IdleSeconds(int64_t nowMs);  // whole seconds since the last activity (0 when unset)
