// SFDOORS.DAT: the input is the file; a read that succeeds is written back.
#include "dropfiles/sfdoors.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSeed("remote",
           "17\r\nJOHN DOE\r\nSECRET\r\nJOHN\r\n14400\r\n2\r\n45\r\n45296\r\nC:\\SF\\\r\nTRUE\r\n"
           "50\r\n3\r\n12\r\n60\r\n33320\r\n2\r\nFALSE\r\nFALSE\r\nFALSE\r\nTRUE\r\nTRUE\r\n0\r\n"
           "0\r\n2\r\n3\r\n1\r\n1000\r\n250\r\n120\r\n4500\r\n555-1234\r\nSPRINGFIELD, IL\r\n0\r\n");
  // Only seven lines with bare LF ends, against 33 with CR LF above, so mutation also starts from
  // a file that stops early.
  FuzzSeed("local-short", "1\nSYSOP\n\nSYSOP\n0\n0\n999\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // libFuzzer calls this many times in one process, so the reset must come before the new file is
  // written.
  FuzzReset();
  FuzzWriteFile("SFDOORS.DAT", std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzReadAndWriteBack(Family::SfdoorsDat, "SFDOORS.DAT");
  return 0;
}
