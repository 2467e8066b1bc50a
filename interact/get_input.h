#pragma once
// Reads one line (or one key with maxLength 1) from the caller and the sysop; the door's
// heartbeat while it waits: time checks, status refresh, carrier watch and the sysop's hot keys.
#include <cstdint>
#include <string>

#include "runtime/door.h"

struct InputRequest {
  int16_t maxLength = 0;   // above 0: the input ends by itself at that typed length; 0: no limit
  int16_t foreground = 7;  // colours of the prompt and of the echo
  int16_t background = 0;
  std::string prompt = {};  // written before reading; may be empty
  int16_t row = 0;          // where the prompt goes; 0 keeps the current row or column
  int16_t column = 0;
  bool echo = false;  // accepted characters are written to both screens
};

// The escape character alone: the sysop's Esc during a chat ended the line.
constexpr char kEscapeChar = 27;

// Returns the typed line without its Enter (wrapped lines joined), or the escape character alone
// when the sysop's Esc ended a chat line. Also left in door.input.line.
std::string GetInput(Door& door, const InputRequest& request);
