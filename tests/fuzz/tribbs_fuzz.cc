// TRIBBS.SYS: the input is the file; a read that succeeds is written back.
#include "dropfiles/tribbs.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSeed("remote",
           "23\nJOHN DOE\nSECRET\n40\nN\nY\n55\n555-1234\nSPRINGFIELD, IL\n05/05/65\n2\n1\n"
           "28800\n38400\nY\nY\nTHE TRIBE BBS\nJANE SYSOP\n");
  // The same 18 lines as above, but with CR LF ends, empty fields and a Y padded with spaces.
  FuzzSeed("local",
           "1\r\nSYSOP\r\n\r\n255\r\n Y \r\nN\r\n999\r\n\r\n\r\n\r\n1\r\n0\r\n0\r\n0\r\nN\r\nN\r\n"
           "BBS\r\nSYSOP\r\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReset();
  // The length comes from size because the input has no terminating NUL and may hold NUL bytes of
  // its own.
  FuzzWriteFile("TRIBBS.SYS", std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzReadAndWriteBack(Family::TribbsSys, "TRIBBS.SYS");
  return 0;
}
