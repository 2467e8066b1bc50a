#pragma once
// A hot-key menu: waits for one key of a given set from the caller or the sysop, read through
// GetInput, so the time limits, the status refresh, the carrier watch and the sysop's hot keys
// all go on while it waits.
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/door.h"

struct MenuKeyRequest {
  // The keys that answer, compared without regard to case for the letters a-z; '\r' stands for
  // Enter. Empty: any printable key or Enter answers (a "press any key").
  std::string_view keys;
  std::string prompt = {};  // written once before the wait (colour markup applies); may be empty
  int16_t foreground = 7;   // colours of the prompt and of the echo
  int16_t background = 0;
  bool echo = true;  // the chosen key is shown after the prompt and the line ended; Enter ends it alone
};

// The key as the set spells it (keys "YN" and a typed 'y' give 'Y'); '\r' for Enter. A key of no
// meaning here is taken and ignored.
char MenuKey(Door& door, const MenuKeyRequest& request);
