// GTUSER.BBS: the input is the file; it is read only. The clock is moved by the input's length so
// the call start meets both sides of midnight.
#include "dropfiles/gtuser.h"
#include "tests/fuzz/fuzz_harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSeed("remote", "A JOHN DOE X 2400,9600 ANSI 01-15-93 60 45 12:24\r\n");
  FuzzSeed("local", "5 JOHN ; X LOCAL MONO 01-15-93 45 60 23:55\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReset();
  ClockSetFake(ClockTime{1993, 1, 31, static_cast<int>(size % 24), static_cast<int>(size % 60), 0, 0});
  FuzzWriteFile("GTUSER.BBS", std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzReadAndWriteBack(Family::GtuserBbs, "GTUSER.BBS");
  return 0;
}
