#pragma once
// Start-up, shutdown, the error trap and the carrier watch share this ground: the sysop's
// console draws nothing, the board's settings are unset, a fresh Door, and a DOOR.SYS as a board
// on Linux writes it.
#include <cstdlib>
#include <string>
#include <vector>

// failure.h first: door_fixture.h names DoorExit without including it.
#include "door_fixture.h"
#include "door_sys_sample.h"
#include "dropfiles/families.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/line_settings.h"
#include "platform/serial.h"
#include "runtime/carrier_watch.h"
#include "runtime/door.h"

class RuntimeTest : public DoorTest, public DoorSysSample {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    setenv("DOOR_CONSOLE", "none", 1);
    setenv("DOOR_MONITOR", "none", 1);
    for (const char* name : {"PCBDRIVE", "PCBDIR", "IRQ", "PCBDAT", "DOOR_COM1", "DOOR_COM2", "DOOR_COM3", "DOOR_COM4",
                             "DOOR_COM1_TELNET", "DOOR_COM2_TELNET", "DOOR_CHARSET"})
      unsetenv(name);
  }
  void TearDown() override {
    if (SerialIsOpen()) SerialClose();
    DoorTest::TearDown();
  }

  // Reads the file at path as family does, into door, as start-up would.
  void ReadDrop(Family family, const std::string& path) {
    door.drop = DropFile{family, path, {}};
    door.drop.carried = ReadFamily(FamilyEntryOf(family), path, door.session);
  }

  // The door configuration file: drop-file path, board, sysop's first and last name, extras.
  static void WriteConfig(const std::string& name, const std::string& dropPath, const std::string& extra = "") {
    WriteFile(name, dropPath + "\r\nTest BBS\r\nSam\r\nSysop\r\n" + extra);
  }
  static bool LogHas(const std::string& text) { return ReadFile("LINTEL.ERR").find(text) != std::string::npos; }

  Door door;
};
