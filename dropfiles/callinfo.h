#pragma once
// CALLINFO.BBS: reader and writer.
#include <cstdint>
#include <string>

#include "session/session.h"

// The lines the door has no use for, given back to the board as read.
struct CallinfoCarried {
  std::string line10, line11, line18, line24, line27, line28, line32, line33, line34, line36;
  int32_t line16 = 0;
};

CallinfoCarried ReadCallinfoBbs(const std::string& path, Session& session);
void WriteCallinfoBbs(const std::string& path, const Session& session, const CallinfoCarried& carried);
