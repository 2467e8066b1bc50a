// CALLINFO.BBS: the input is the file; a read that succeeds is written back.
#include "dropfiles/callinfo.h"
#include "tests/fuzz/fuzz_harness.h"

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // CRLF and LF endings are mixed on purpose within one file.
  FuzzSeed("remote-mixed",
           "JOHN DOE\r\n3\r\nSPRINGFIELD, IL\n30\r\n60\r\nCOLOR\nSECRET\r\n42\r\n5\n1\r\n"
           "14:05 06-12-93\r\n1,2,3\n2\r\n1000\r\n250\n3\r\n555-1234\r\n01/15/93\nNOVICE\r\nZ\r\n"
           "01/10/93\n17\r\n24\r\n0\n3\r\n12\r\n8\nREMOTE\r\nCOM2\r\n05/05/65\n38400\r\nFALSE\r\n"
           "MNP/V42\n12/31/93\r\n2\r\n1\n");
  // Ends after six lines, so the later fields start out missing.
  FuzzSeed("local-short", "SYSOP\n5\nHERE\n255\n999\nMONO\n");
  return 0;
}

// The bytes have no terminating zero, so size sets the length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReset();
  FuzzWriteFile("CALLINFO.BBS", std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzReadAndWriteBack(Family::CallinfoBbs, "CALLINFO.BBS");
  return 0;
}
