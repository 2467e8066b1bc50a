// CHAIN.TXT: the input is the file; it is read only.
#include "dropfiles/chain_txt.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Mixes both line endings and has numbers padded with leading blanks.
  FuzzSeed("remote-mixed",
           "7\r\nZAPHOD\nZaphod Beeblebrox\r\n\n42\r\nM\n0\r\n01/15/93\n80\r\n25\n50\r\n0\n0\r\n1\n1\r\n"
           "    2700.00\n/bbs/gfiles/\r\n/bbs/data/\n/bbs/log\r\n38400\n1\r\nHeart of Gold\n"
           "Jane Sysop\r\n   45296.00\n     600.00\r\n120\n3\r\n4500\n31\r\n8N1\n38400\r\n");
  // LF only, with empty lines in the middle, and "Never." where the other seed has a date.
  FuzzSeed("local",
           "1\nSYSOP\nSysop\n\n30\nM\n0\nNever.\n80\n25\n255\n1\n1\n1\n0\n  999999.00\n"
           "\n\n\nKB\n0\nBBS\nSysop\n0\n0\n0\n0\n0\n0\n");
  return 0;
}

// FuzzReset comes first so that no input depends on the one before it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReset();
  FuzzWriteFile("CHAIN.TXT", std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzReadAndWriteBack(Family::ChainTxt, "CHAIN.TXT");
  return 0;
}
