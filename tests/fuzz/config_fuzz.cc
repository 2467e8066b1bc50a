// The door's configuration file as start-up reads it: the input is cut into the words a board puts
// after the file's name on the command line, the configuration file and the drop file it names
// (written under that name when the name stays in the scratch folder). Start-up runs as main runs
// it, a kit failure going to the error trap, on the fake line, keyboard and clock with no console
// and no monitor. Every end is a sound one but a crash, a sanitizer report or a hang; a start-up
// that returns names the drop file of line 1 and hands the drop file's switches over; with a
// DOOR.SYS it also holds the file's board and sysop names.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/line_settings.h"
#include "platform/serial.h"
#include "runtime/carrier_watch.h"
#include "runtime/door.h"
#include "runtime/error_trap.h"
#include "session/numbers.h"
#include "tests/fuzz/fuzz_harness.h"

namespace {

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "does not hold: %s\n", what);
  std::abort();
}

// A name start-up resolves inside the scratch folder: no absolute path, no way up, no placeholder
// (the environment's %PCBDIR% could name any folder).
bool StaysHere(const std::string& name) {
  return !name.empty() && name.size() <= 64 && name[0] != '/' && name[0] != '\\' &&
         name.find("..") == std::string::npos && name.find('%') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("DOOR_CONSOLE", "none", 1);
  setenv("DOOR_MONITOR", "none", 1);
  for (const char* name : {"PCBDRIVE", "PCBDIR", "IRQ", "PCBDAT", "DOOR_COM1", "DOOR_COM2", "DOOR_COM3", "DOOR_COM4",
                           "DOOR_COM1_TELNET", "DOOR_COM2_TELNET", "DOOR_CHARSET"})
    unsetenv(name);
  std::string doorSys = "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\nY\r\nY\r\nJohn Smith\r\n";
  for (int n = 11; n <= 52; ++n) doorSys += "1\r\n";
  FuzzSeed("door-sys", FuzzJoin({"", "door.sys\r\nTest BBS\r\nSam\r\nSysop\r\n", doorSys}));
  FuzzSeed("settings", FuzzJoin({"/5 4000",
                                 " DOOR.SYS \nBoard\nA\nB\nDOOR_COM1=tcp:{1}\nDOOR_COM1_TELNET=1\n"
                                 "DOOR_CHARSET=utf8\n",
                                 doorSys}));
  FuzzSeed("gtuser", FuzzJoin({"", "GTUSER.BBS\r\nGT\r\nSys\r\nOp\r\n2\r\n3\r\n", "JOHN SMITH 50 \r\nSYSOP 100\r\n"}));
  FuzzSeed("door32",
           FuzzJoin({"", "door32.sys\nBBS\nS\nO\n", "2\n7\n38400\nBBS 1.0\n5\nBob Jones\nbob\n20\n60\n1\n2\n"}));
  FuzzSeed("local", FuzzJoin({"local", "", ""}));
  FuzzSeed("short", FuzzJoin({"", "DORINFO1.DEF\nx\n", "BBS\nSAM\nSYSOP\nCOM1\n"}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReset();
  std::vector<std::string> parts = FuzzSplit(data, size, 3);
  const std::string& words = parts[0];
  const std::string& config = parts[1];
  if (words.size() > 64) return 0;
  const std::vector<std::string> lines = SplitTextLines(config, 16);
  const std::string dropName = lines.empty() ? std::string() : TrimBlanks(lines[0]);
  if (!dropName.empty() && !StaysHere(dropName)) return 0;
  FuzzWriteFile("door.cfg", config);
  if (!dropName.empty() && dropName.find('/') == std::string::npos) FuzzWriteFile(dropName, parts[2]);

  ProcessSetCommandTail("door.cfg " + words);
  Door door;
  bool returned = false;
  try {
    try {
      StartUp(door);
      returned = true;
    } catch (const DoorFailure& failure) {
      ErrorTrap(failure);
    }
  } catch (const DoorExit&) {
  }
  if (SerialIsOpen()) SerialClose();
  if (!returned || door.session.config.localCommand) return 0;
  const DoorConfig& c = door.session.config;
  Check(lines.size() >= 4, "a start-up that returns read four lines");
  Check(c.dropFilePath == dropName, "line 1 names the drop file");
  Check(door.drop.family != Family::None, "a family was read");
  // Some families name the board or the sysop themselves (TRIBBS.SYS, DORINFOx.DEF); DOOR.SYS never does.
  if (door.drop.family == Family::DoorSys) {
    Check(c.bbsName == TrimBlanks(lines[1]), "line 2 is the board");
    Check(c.sysopName == TrimBlanks(lines[2]) + " " + TrimBlanks(lines[3]), "lines 3 and 4 are the sysop");
  }
  Check(ConsoleShowsPage() == door.session.sysop.screenOn, "the sysop's terminal is told the local display switch");
  return 0;
}
