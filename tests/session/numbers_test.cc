/*
 * Checks the conversions between text and numbers: parsing takes the leading number and ignores
 * what follows, the 16- and 32-bit forms round and then stay within their range, and the written
 * forms differ only in their blanks. The tests share no state.
 */
#include "session/numbers.h"

#include <gtest/gtest.h>

TEST(Numbers, NumericValueReadsTheLeadingNumber) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"42", 42},
      {"  42abc", 42},
      {"-7", -7},
      {"2700.00", 2700},
      {"    2700.00", 2700},
      {"1.5E2", 150},
      {"abc", 0},
      {"-", 0},
      {".5", 0.5},
      {"+3", 3},
      {"12 34", 12},
      {"0E400", 0},
      {"-0.0D999", 0},
      // Scales beyond the exact powers of ten go in steps and still land on the number.
      {"1E22", 1e22},
      {"1E23", 1e23},
      {"25E-1", 2.5},
      {"7E-30", 7e-30},
  };
  // Equality here allows a few units in the last place, so scaling in steps may leave a tiny
  // rounding error.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << c.text;
}

TEST(Numbers, RoundsHalvesToEvenAndClampsToTheField) {
  EXPECT_EQ(ToInt16(2.5), 2);
  EXPECT_EQ(ToInt16(3.5), 4);
  EXPECT_EQ(ToInt16(-2.5), -2);
  EXPECT_EQ(ToInt16(-3.5), -4);
  EXPECT_EQ(ToInt16(0.5), 0);
  EXPECT_EQ(ToInt16(-0.5), 0);
  EXPECT_EQ(ToInt16(2.500001), 3);
  EXPECT_EQ(ToInt16(-2.7), -3);
  // The tie goes to the even 32768, one past the top, and is held at 32767; the tie below lands on
  // -32768, which just fits.
  EXPECT_EQ(ToInt16(32767.5), 32767);
  EXPECT_EQ(ToInt16(-32768.5), -32768);
  EXPECT_EQ(ToInt16(1e300 * 1e300), 32767);  // an overflowing exponent reads as infinity
  EXPECT_EQ(Int16Value("9E999"), 32767);
  EXPECT_EQ(Int16Value("-9E999"), -32768);
  EXPECT_EQ(Int32Value("2147483646.5"), 2147483646);
  EXPECT_EQ(ToInt16(32768), 32767);
  EXPECT_EQ(ToInt16(-40000), -32768);
  EXPECT_EQ(ToInt32(1e12), 2147483647);
  EXPECT_EQ(Int16Value(" 32768"), 32767);
  EXPECT_EQ(Int32Value("4294967296"), 2147483647);
}

TEST(Numbers, WrittenForms) {
  EXPECT_EQ(TrimmedNumber(5), "5");
  EXPECT_EQ(TrimmedNumber(-1), "-1");
  // A number that is not negative keeps a blank where the minus sign would stand.
  EXPECT_EQ(UntrimmedNumber(0), " 0");
  EXPECT_EQ(UntrimmedNumber(-1), "-1");
  EXPECT_EQ(PrintedNumber(53), " 53 ");
  EXPECT_EQ(PrintedNumber(-3), "-3 ");
}

TEST(Numbers, TrimsOnlyBlanks) {
  // A tab is not a blank, so trimming from the right stops at it.
  EXPECT_EQ(TrimBlanks("  a b \t "), "a b \t");
  EXPECT_EQ(TrimLeadingBlanks("  x "), "x ");
  EXPECT_EQ(TrimTrailingBlanks("  x "), "  x");
  EXPECT_EQ(UpperCase("door.sys \x82"), "DOOR.SYS \x82");
}
