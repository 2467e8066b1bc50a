#pragma once
// USERINFO.DAT: read after the DOOR.SYS beside it, which is what is written back.
#include <string>

#include "dropfiles/door_sys.h"
#include "session/session.h"

// The DOOR.SYS in the folder of path: the one this family reads first and writes back.
std::string DoorSysBesideUserinfo(const std::string& path);

// Reads the DOOR.SYS beside path (its failures carry the DOOR.SYS tag), then USERINFO.DAT, whose
// lines replace some of what DOOR.SYS gave. Returns what that DOOR.SYS carries.
DoorSysCarried ReadUserinfoDat(const std::string& path, Session& session);
// Rewrites the DOOR.SYS beside path (failures carry the DOOR.SYS tag); USERINFO.DAT is not
// rewritten.
void WriteUserinfoDat(const std::string& path, const Session& session, const DoorSysCarried& carried);
