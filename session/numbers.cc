#include "session/numbers.h"

#include <limits>

namespace {

// Powers of ten up to 1e22 are exact in a double; larger scales are applied in steps of 1e22,
// dividing for negative exponents so that a small scale never goes through an inexact 1e-k.
// Done here rather than through the maths library, which a headless run then never loads.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExact = 22;

double ScaledByPowerOfTen(double value, int exponent) {
  const bool down = exponent < 0;
  int left = down ? -exponent : exponent;
  while (left > 0 && value != 0 && value - value == 0) {  // stop at zero or infinity
    const int step = left > kLargestExact ? kLargestExact : left;
    value = down ? value / kExactPowers[step] : value * kExactPowers[step];
    left -= step;
  }
  return value;
}

}  // namespace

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
      if (exponent < 400) exponent = exponent * 10 + (text[j] - '0');
      ++j;
      expAny = true;
    }
    // Zero stays zero under any exponent; 0 times an overflowing power would be NaN.
    if (expAny && value != 0) value = ScaledByPowerOfTen(value, expNegative ? -exponent : exponent);
  }
  return negative ? -value : value;
}

// To the nearest integer with halves going to even, then clamped to the field's width.
template <typename T>
static T RoundClamped(double value) {
  if (value != value) return 0;  // NaN
  constexpr double kMin = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double kMax = static_cast<double>(std::numeric_limits<T>::max());
  if (value <= kMin - 1) return std::numeric_limits<T>::min();
  if (value >= kMax + 1) return std::numeric_limits<T>::max();
  int64_t whole = static_cast<int64_t>(value);  // toward zero; exact in this range
  const double fraction = value - static_cast<double>(whole);
  if (fraction > 0.5 || (fraction == 0.5 && whole % 2 != 0)) ++whole;
  else if (fraction < -0.5 || (fraction == -0.5 && whole % 2 != 0)) --whole;
  if (whole <= std::numeric_limits<T>::min()) return std::numeric_limits<T>::min();
  if (whole >= std::numeric_limits<T>::max()) return std::numeric_limits<T>::max();
  return static_cast<T>(whole);
}

int16_t ToInt16(double value) { return RoundClamped<int16_t>(value); }
int32_t ToInt32(double value) { return RoundClamped<int32_t>(value); }
int16_t Int16Value(std::string_view text) { return ToInt16(NumericValue(text)); }
int32_t Int32Value(std::string_view text) { return ToInt32(NumericValue(text)); }

std::string TrimmedNumber(long long value) { return std::to_string(value); }
std::string UntrimmedNumber(long long value) { return value < 0 ? std::to_string(value) : " " + std::to_string(value); }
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
