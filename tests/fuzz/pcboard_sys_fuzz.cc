// PCBOARD.SYS mode: the input is cut into PCBOARD.SYS, PCBOARD.DAT and the users file; a read
// that succeeds is written back, so the writer meets every record the reader accepts.
#include "dropfiles/pcboard.h"
#include "tests/dropfiles/pcboard_fixture.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace pcb_fixture;
  FuzzSeed("remote", FuzzJoin({PcboardSysRemote(), PcboardDat("USERS"), UsersFile()}));
  FuzzSeed("local", FuzzJoin({PcboardSysLocal(), PcboardDat("C:\\PCB\\MAIN\\USERS"), UsersFile()}));
  FuzzSeed("nul-filled", FuzzJoin({PcboardSysNulFilled(), PcboardDat("users", 119), UsersFile()}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReset();
  std::vector<std::string> parts = FuzzSplit(data, size, 3);
  FuzzWriteFile("PCBOARD.SYS", parts[0]);
  FuzzWriteFile("PCBOARD.DAT", parts[1]);
  FuzzWriteFile("USERS", parts[2]);
  FuzzReadAndWriteBack(Family::PcboardSys, "PCBOARD.SYS");
  return 0;
}
