#pragma once
// Start-up, shutdown, the error trap and DOOR.SYS share this ground: the sysop's console draws
// nothing, the board's settings are unset, and a DOOR.SYS as a board on Linux writes it.
#include <cstdlib>
#include <string>
#include <vector>

// failure.h first: door_fixture.h names DoorExit without including it.
#include "platform/failure.h"
#include "door_fixture.h"
#include "platform/console.h"
#include "platform/files.h"

class RuntimeTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    setenv("DOOR_CONSOLE", "none", 1);
    for (const char* name : {"PCBDRIVE", "PCBDIR", "IRQ", "PCBDAT", "DOOR_COM1", "DOOR_COM2", "DOOR_COM3", "DOOR_COM4"})
      unsetenv(name);
  }
  void TearDown() override {
    if (SerialIsOpen()) SerialClose();
    DoorTest::TearDown();
  }

  // Lines 1..52 of a remote caller's DOOR.SYS (index 0 unused): an empty alias on line 36, a
  // blank before a number and a flag as some boards write them.
  static std::vector<std::string> DoorSysLines() {
    return {"",           "COM1:",      "38400",       " 8",          "1",          "38400",
            " Y",         "N",          "Y",           "Y",           "John Smith", "Springfield, IL",
            "555-123-4567", "555-765-4321", "SECRET",  "50",          "12",         "01/02/93",
            "3600",       "60",         "GR",          "24",          "N",          "1,2,3",
            "5",          "12/31/99",   "7",           "Z",           "3",          "10",
            "0",          "1024",       "01/01/70",    "/sbbs/data/", "/sbbs/text/", "The Sysop",
            "",           "00:00",      "Y",           "Y",           "Y",          "7",
            "0",          "01/30/93",   "12:05",       "11:00",       "10",         "0",
            "100",        "200",        "A comment",   "4",           "2"};
  }
  // The lines first..last joined, each followed by end.
  static std::string Joined(const std::vector<std::string>& lines, size_t first, size_t last, const std::string& end) {
    std::string bytes;
    for (size_t n = first; n <= last; ++n) bytes += lines[n] + end;
    return bytes;
  }
  // The door configuration file: drop-file path, board, sysop's first and last name, extras.
  static void WriteConfig(const std::string& name, const std::string& dropPath, const std::string& extra = "") {
    WriteFile(name, dropPath + "\r\nTest BBS\r\nSam\r\nSysop\r\n" + extra);
  }
  static bool LogHas(const std::string& text) { return ReadFile("LINTEL.ERR").find(text) != std::string::npos; }
};
