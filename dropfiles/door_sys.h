#pragma once
// DOOR.SYS, the 52-line drop file: reader and writer.
#include <cstdint>
#include <string>

#include "session/session.h"

// What DOOR.SYS carries from its reader to its writer besides the session.
struct DoorSysCarried {
  std::string baudLineText;  // line 2 as read: written back even when the session is local
  int16_t linesRead = 0;     // how many lines the file had: a file read long is written back long
};

// Fills session.caller and session.sysop from the file at path. Throws DropFileMissing when
// there is none.
DoorSysCarried ReadDoorSys(const std::string& path, Session& session);
// Recreates the file at path.
void WriteDoorSys(const std::string& path, const Session& session, const DoorSysCarried& carried);
