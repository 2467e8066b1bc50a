// DOOR32.SYS: the input is the file (named in lower case, as boards on Linux write it); it is
// read only. What the read gives also goes through start-up's choice of line, so the handle
// and comm type meet the descriptor checks whatever they hold.
#include "dropfiles/door32_sys.h"
#include "runtime/line_choice.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSeed("stdio-crlf", "2\r\n-1\r\n115200\r\nCastle BBS\r\n2\r\nAlice Caller\r\nalice\r\n30\r\n546\r\n1\r\n1\r\n");
  FuzzSeed("socket-lf-extra", "2\n7\n38400\nBBS 1.0\n5\nBob Jones\nbob\n20\n60\n1\n2\nextra\n");
  FuzzSeed("local-short", "0\n0\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReset();
  FuzzWriteFile("door32.sys", std::string_view(reinterpret_cast<const char*>(data), size));
  Session session;
  try {
    Carried carried = ReadFamily(FamilyEntryOf(Family::Door32Sys), "DOOR32.SYS", session);
    const Door32Carried& line = std::get<Door32Carried>(carried);
    DecideDoor32Line(line.commType, line.handle, HandleKindOf(line.handle), 1, "");
    WriteFamily(FamilyEntryOf(Family::Door32Sys), "DOOR32.SYS", session, carried);
  } catch (const DoorFailure&) {
  }
  return 0;
}
