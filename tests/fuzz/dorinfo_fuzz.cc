// DORINFOx.DEF: the input is the file; a read that succeeds is written back. The name carries a
// node digit so the path rule meets a real x.
#include "dropfiles/dorinfo.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSeed("remote-lf",
           "SHADY GROVE BBS\nJANE\nSYSOP\nCOM1\n38400 BAUD,N,8,1\n 0\nJOHN\nDOE\n"
           "SPRINGFIELD, IL\n1\n20\n45\n");
  FuzzSeed("local-crlf",
           "THE OLD MILL\r\nSAM\r\nSPADE\r\nCOM0\r\n0 BAUD,N,8,1\r\n0\r\nSYSOP\r\n\r\n"
           "LOCAL\r\n0\r\n 110\r\n 999\r\n-1\r\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReset();
  FuzzWriteFile("DORINFO3.DEF", std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzReadAndWriteBack(Family::DorinfoDef, "DORINFO3.DEF");
  return 0;
}
