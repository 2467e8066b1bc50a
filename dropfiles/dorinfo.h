#pragma once
// DORINFOx.DEF: reader and writer.
#include <cstdint>
#include <string>
#include <string_view>

#include "session/session.h"

// Lines given back as read.
struct DorinfoCarried {
  std::string sysopFirstNameText, sysopLastNameText;  // lines 2 and 3
  std::string connectLineText;                        // line 5, the speed and the framing
};

// The node of a DORINFOx.DEF path: the x after "DORINFO" in its file name, a digit 1 to 9, A to F
// for 10 to 15 or 10 for 16; 1 for anything else.
int16_t DorinfoNodeOf(std::string_view path);

DorinfoCarried ReadDorinfoDef(const std::string& path, Session& session);
void WriteDorinfoDef(const std::string& path, const Session& session, const DorinfoCarried& carried);
