// USERINFO.DAT: the input is cut into the DOOR.SYS beside it and the USERINFO.DAT; both are read
// in start-up's order and the DOOR.SYS is written back, as the shutdown does for this family.
#include "dropfiles/door_sys.h"
#include "dropfiles/userinfo.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string doorSys = "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\nY\r\nY\r\nDOOR NAME\r\n";
  for (int n = 11; n <= 52; ++n) doorSys += "1\r\n";
  FuzzSeed("remote", FuzzJoin({doorSys,
                               "JOHN Q DOE\r\n19200\r\n\r\nY\r\nY\r\n 14:05:33 \r\n\r\n 42\r\n"
                               "\r\n\r\n\r\n\r\n\r\n\r\nJQD\r\n\r\n\r\n\r\n01-20-93\r\n"}));
  FuzzSeed("short", FuzzJoin({"COM0:\n0\n", "SYSOP\nLOCAL\n"}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReset();
  std::vector<std::string> parts = FuzzSplit(data, size, 2);
  FuzzWriteFile("DOOR.SYS", parts[0]);
  FuzzWriteFile("USERINFO.DAT", parts[1]);
  FuzzReadAndWriteBack(Family::UserinfoDat, "USERINFO.DAT");
  return 0;
}
