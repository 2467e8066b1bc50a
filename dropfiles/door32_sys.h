#pragma once
// DOOR32.SYS, the eleven-line drop file of boards that hand the door a socket or a terminal:
// read only (boards do not read it back).
#include <cstdint>
#include <string>

#include "session/session.h"

// Lines 1 and 2: how the board reaches the caller. Start-up decides from them which line the
// caller is on.
struct Door32Carried {
  int16_t commType = 0;  // 0 local, 1 serial (a terminal), 2 telnet (a socket)
  int32_t handle = -1;   // the descriptor the board left open; -1 (or 0) for none
};

// Fills session.caller from the file at path. Throws DropFailure (Missing) when there is none.
Door32Carried ReadDoor32Sys(const std::string& path, Session& session);
