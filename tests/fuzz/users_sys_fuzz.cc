// USERS.SYS mode: the input is cut into USERS.SYS, the PCBOARD.SYS beside it, PCBOARD.DAT and
// the users file; a read that succeeds is written back.
#include "dropfiles/pcboard.h"
#include "tests/dropfiles/pcboard_fixture.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace pcb_fixture;
  FuzzSeed("remote", FuzzJoin({UsersSys(), PcboardSysRemote(), PcboardDat("USERS"), UsersFile()}));
  FuzzSeed("local", FuzzJoin({UsersSys(), PcboardSysLocal(), PcboardDat("C:\\PCB\\MAIN\\USERS"), UsersFile()}));
  FuzzSeed("short-pcboard-sys",
           FuzzJoin({UsersSys(), PcboardSysRemote().substr(0, 100), PcboardDat("USERS"), UsersFile()}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReset();
  std::vector<std::string> parts = FuzzSplit(data, size, 4);
  FuzzWriteFile("USERS.SYS", parts[0]);
  FuzzWriteFile("PCBOARD.SYS", parts[1]);
  FuzzWriteFile("PCBOARD.DAT", parts[2]);
  FuzzWriteFile("USERS", parts[3]);
  FuzzReadAndWriteBack(Family::UsersSys, "USERS.SYS");
  return 0;
}
