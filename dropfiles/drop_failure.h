#pragma once
// How a reader tells start-up that the door cannot go on with this drop file, other than with a
// DoorFailure (which carries the family's tag to the error trap). The readers show nothing and
// wait for nothing: runtime shows the notice and ends the door.
#include <cstdint>
#include <string>

// The drop file is not there; nothing was opened or created. Runtime shows "Error reading System
// File!!" and ends in the error trap with error 53 and this tag.
struct DropFileMissing {
  int16_t tag = 0;
};

// A file read together with the drop file cannot be used: the PCBOARD.SYS beside USERS.SYS is
// missing or shorter than its 128-byte record. Runtime sounds the bell, shows "Error reading " +
// name, waits 4 seconds and ends with exit code 0, writing nothing back.
struct CompanionUnreadable {
  std::string name;
};

// PCBOARD.SYS with an empty connect speed: the board ran the door with no caller. Runtime ends at
// once with exit code 0, showing and writing nothing.
struct NoConnectSpeed {};
