#pragma once
// SFDOORS.DAT: reader and writer.
#include <cstdint>
#include <string>

#include "session/session.h"

// The lines the door has no use for, given back as read (texts) or as the numbers read.
struct SfdoorsCarried {
  std::string line9, line10, line17, line18, line19, line20, line22, line23;
  int32_t line8 = 0;
  int16_t line14 = 0;
  int32_t line15 = 0;  // the logon second
  int32_t line16 = 0;  // held multiplied by 60
  int32_t line25 = 0;
};

SfdoorsCarried ReadSfdoorsDat(const std::string& path, Session& session);
void WriteSfdoorsDat(const std::string& path, const Session& session, const SfdoorsCarried& carried);
