#pragma once
// TRIBBS.SYS: reader and writer.
#include <string>

#include "session/session.h"

struct TribbsCarried {
  std::string line15;  // given back as read
};

// Line 18 (the sysop's name) replaces session.config.sysopName, and is written back from it.
TribbsCarried ReadTribbsSys(const std::string& path, Session& session);
void WriteTribbsSys(const std::string& path, const Session& session, const TribbsCarried& carried);
