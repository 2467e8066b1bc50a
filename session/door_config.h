#pragma once
// The door's own settings: what the program is, and what the command line and the door's
// configuration file gave.
#include <cstdint>
#include <string>

struct DoorConfig {
  std::string programName, programVersion;
  int16_t inactivityTimeoutSeconds = 0;
  bool localCommand = false;  // LOCAL as a word of its own on the command line
  std::string dropFilePath;   // as configured, placeholders expanded
  std::string bbsName;
  std::string sysopFirstName, sysopLastName, sysopName;
  int16_t comIrq = 0;  // the interrupt line, kept for a DOS serial driver's sake
};
