/*
 * Turns text into numbers and back, and trims text or changes its case. Number text passes through
 * NumericValue to a double and then through RoundClamped to the width of the field, so text
 * without digits gives 0 and an oversized number gives the nearest limit instead of a failure.
 * Trimming strips spaces only and the case functions change ASCII letters only, so tabs, NULs and
 * accented letters stay as they are.
 */
#include "dropfiles/numbers.h"

#include <cmath>
#include <limits>

// Reads the longest numeric start of the text and ignores what follows: "  12abc" gives 12 and
// "-1.5E2" gives -150.
double NumericValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  double value = 0;
  bool any = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + (text[i++] - '0');
    any = true;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      value += (text[i++] - '0') * scale;
      scale /= 10;
      any = true;
    }
  }
  if (!any) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    size_t j = i + 1;
    bool expNegative = false;
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) expNegative = text[j++] == '-';
    int exponent = 0;
    bool expAny = false;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      // Growth stops once the exponent reaches 400, so a long run of digits cannot overflow the
      // int; the largest result is 3999.
      if (exponent < 400) exponent = exponent * 10 + (text[j] - '0');
      ++j;
      expAny = true;
    }
    // Zero stays zero under any exponent; 0 times an overflowing power would be NaN.
    if (expAny && value != 0) value *= std::pow(10.0, expNegative ? -exponent : exponent);
  }
  return negative ? -value : value;
}

template <typename T>
static T RoundClamped(double value) {
  if (std::isnan(value)) return 0;
  double rounded = std::nearbyint(value);  // default rounding mode: halves to even
  // The limits are tested before the cast, which is undefined for a value out of range: as
  // int16_t, 40000 gives 32767, while 2.5 rounds to 2.
  if (rounded <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (rounded >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(rounded);
}

int16_t ToInt16(double value) { return RoundClamped<int16_t>(value); }
int32_t ToInt32(double value) { return RoundClamped<int32_t>(value); }
int16_t Int16Value(std::string_view text) { return ToInt16(NumericValue(text)); }
int32_t Int32Value(std::string_view text) { return ToInt32(NumericValue(text)); }

std::string TrimmedNumber(long long value) { return std::to_string(value); }
// The blank takes the place of a minus sign, so 0 gives " 0" and -1 gives "-1", both two
// characters wide.
std::string UntrimmedNumber(long long value) {
  return value < 0 ? std::to_string(value) : " " + std::to_string(value);
}
std::string PrintedNumber(long long value) { return UntrimmedNumber(value) + " "; }

std::string TrimLeadingBlanks(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}
std::string TrimTrailingBlanks(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}
std::string TrimBlanks(std::string_view text) { return TrimTrailingBlanks(TrimLeadingBlanks(text)); }

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
std::string LowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
