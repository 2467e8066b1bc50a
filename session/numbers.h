#pragma once
// How the door turns text into numbers and numbers into text.
//
// Reading: the numeric value of a text is the number at its start after any blanks (a sign,
// digits, a decimal point, an exponent), 0 when there is none. It is taken to the nearest
// integer with halves going to even and then clamped to the field's width: a drop file that
// writes 32768 into a 16-bit line gives 32767, not a wrapped negative number.
//
// Writing: "trimmed" is the bare decimal form ("5", "-1"); "untrimmed" puts one blank before a
// non-negative number (" 5", "-1"); "printed" is the sign position, the digits and one trailing
// blank (" 53 ", "-1 "), the form of numbers shown in messages and the error log.
#include <cstdint>
#include <string>
#include <string_view>

double NumericValue(std::string_view text);
int16_t ToInt16(double value);              // halves to even, clamped to -32768..32767
int32_t ToInt32(double value);              // halves to even, clamped to the 32-bit range
int16_t Int16Value(std::string_view text);  // ToInt16(NumericValue(text))
int32_t Int32Value(std::string_view text);  // ToInt32(NumericValue(text))

std::string TrimmedNumber(long long value);
std::string UntrimmedNumber(long long value);
std::string PrintedNumber(long long value);

// Blanks (only the space character) removed from both ends, or from one end.
std::string TrimBlanks(std::string_view text);
std::string TrimLeadingBlanks(std::string_view text);
std::string TrimTrailingBlanks(std::string_view text);
std::string UpperCase(std::string_view text);  // a-z only: CP437 letters are left as they are
