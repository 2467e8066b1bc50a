#pragma once
// DOOR.SYS, the 52-line drop file: reader and writer.
#include <cstdint>
#include <string>

#include "session/session.h"

// What DOOR.SYS carries from its reader to its writer besides the session: its own lines, which
// no other family holds, given back as read.
struct DoorSysCarried {
  std::string baudLineText;     // line 2 as read: written back even when the session is local
  int16_t linesRead = 0;        // how many lines the file had: a file read long is written back long
  int16_t parityDataBits = 0;   // line 3
  std::string secondsLeftText;  // line 18
  std::string mainDirPath, genDirPath, sysopNameFromDropFile;  // lines 33 to 35
  std::string eventTime;                                       // line 37
  int16_t defaultColor = 0, timeCredits = 0;                   // lines 41 and 42
  std::string lastCallTime;                                    // line 45
  int16_t maxDailyFiles = 0;                                   // line 46
  int16_t doorsOpened = 0;                                     // line 51
};

// Fills session.caller and session.sysop from the file at path. Throws DropFailure (Missing)
// when there is none.
DoorSysCarried ReadDoorSys(const std::string& path, Session& session);
// Recreates the file at path.
void WriteDoorSys(const std::string& path, const Session& session, const DoorSysCarried& carried);
