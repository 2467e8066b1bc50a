/*
 * Checks the mapping between code page 437 and Unicode in both directions: chosen glyphs first,
 * then each code from 1 to 255 there and back, then reverse lookups that include code points with
 * no code.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Cp437, GlyphsAsThePcShowedThem) {
  const struct {
    uint8_t code;
    char32_t glyph;
  } cases[] = {{0x00, U' '},      {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x07, U'\u2022'}, {0x08, U'\u25D8'},
               {0x0A, U'\u25D9'}, {0x0D, U'\u266A'}, {0x0E, U'\u266B'}, {0x1B, U'\u2190'}, {0x1F, U'\u25BC'},
               {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},      {0x7F, U'\u2302'}, {0x80, U'\u00C7'},
               {0x82, U'\u00E9'}, {0x9E, U'\u20A7'}, {0xAE, U'\u00AB'}, {0xAF, U'\u00BB'}, {0xB0, U'\u2591'},
               {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xC9, U'\u2554'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'},
               {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'}, {0xFE, U'\u25A0'},
               {0xFF, U'\u00A0'}};
  for (const auto& c : cases) EXPECT_EQ(Cp437ToUnicode(c.code), c.glyph) << int{c.code};
}

TEST(Cp437, EveryCodeHasItsOwnPrintableGlyphAndComesBack) {
  std::set<char32_t> seen;
  // Code 0 is left out because it shows as a space, the glyph of code 32, and would break the rule
  // that no two codes share one.
  for (int code = 1; code < 256; ++code) {
    const char32_t glyph = Cp437ToUnicode(static_cast<uint8_t>(code));
    // Never a control of any kind: a glyph is something to draw.
    EXPECT_TRUE(glyph >= 0x20 && !(glyph >= 0x7F && glyph < 0xA0)) << code;
    EXPECT_TRUE(seen.insert(glyph).second) << code << " shares its glyph";
    EXPECT_EQ(Cp437FromUnicode(glyph), code) << code;
  }
}

TEST(Cp437, ReverseLookup) {
  // The reverse lookup accepts more than the drawn glyphs. Control characters give their own
  // number, and look-alikes share a code: U+03B2 gives 0xE1, although 0xE1 is drawn as U+00DF.
  // Anything else gives no value, even numbers beyond U+10FFFF.
  const struct {
    char32_t codePoint;
    std::optional<uint8_t> code;
  } cases[] = {
      {U'\0', 0},        {U'\r', 13},       {U'\x1b', 27},     {U'\x7f', 127},    {U' ', 32},
      {U'\u00E9', 0x82}, {U'\u2554', 0xC9}, {U'\u00A0', 0xFF}, {U'\u263A', 0x01}, {U'\u2302', 0x7F},
      {U'\u03B2', 0xE1}, {U'\u2126', 0xEA}, {U'\u03BC', 0xE6}, {U'\u2211', 0xE4}, {U'\u2208', 0xEE},
      {U'\u20AC', {}},   {U'\u00C0', {}},   {U'\u0080', {}},   {U'\uFFFD', {}},   {U'\U0001F600', {}},
      {0x110000, {}},    {0xFFFFFFFF, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Cp437FromUnicode(c.codePoint), c.code) << std::hex << uint32_t{c.codePoint};
}

}  // namespace
