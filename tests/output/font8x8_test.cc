#include "output/font8x8.h"

#include <gtest/gtest.h>

#include <set>

namespace {

bool Empty(const std::array<uint8_t, 8>& glyph) {
  for (uint8_t row : glyph)
    if (row != 0) return false;
  return true;
}

TEST(Font8x8, PrintableCodesHaveDistinctInkAndTheRestIsBlank) {
  for (char c : std::string("ERROR!")) EXPECT_FALSE(Empty(FontGlyph(c))) << c;
  EXPECT_TRUE(Empty(FontGlyph(' ')));
  for (int code : {0, 7, 31, 127, 128, 0xDB, 255}) EXPECT_TRUE(Empty(FontGlyph(code))) << code;

  std::set<std::array<uint8_t, 8>> seen;
  for (int code = 33; code <= 126; ++code) {
    const auto& glyph = FontGlyph(code);
    EXPECT_FALSE(Empty(glyph)) << static_cast<char>(code);
    EXPECT_TRUE(seen.insert(glyph).second) << static_cast<char>(code) << " looks like another glyph";
    // Columns 0 and 7 stay blank so that big letters side by side do not touch.
    for (uint8_t row : glyph) EXPECT_EQ(row & 0x81, 0) << static_cast<char>(code);
  }
}

TEST(Font8x8, ShapesSitWhereTheyShould) {
  // The dash is one row in the middle; the underscore only the bottom row.
  int dashRows = 0;
  for (int r = 0; r < 8; ++r) dashRows += FontGlyph('-')[r] != 0;
  EXPECT_EQ(dashRows, 1);
  EXPECT_EQ(FontGlyph('-')[0], 0);
  for (int r = 0; r < 7; ++r) EXPECT_EQ(FontGlyph('_')[r], 0);
  EXPECT_NE(FontGlyph('_')[7], 0);

  // Capitals stand on row 6 and leave row 7 empty; descenders reach row 7.
  for (char c : std::string("AEHRTZ")) {
    EXPECT_NE(FontGlyph(c)[0], 0) << c;
    EXPECT_NE(FontGlyph(c)[6], 0) << c;
    EXPECT_EQ(FontGlyph(c)[7], 0) << c;
  }
  for (char c : std::string("gjpqy")) EXPECT_NE(FontGlyph(c)[7], 0) << c;
  // Lower case x-height letters start below the capitals' top row.
  for (char c : std::string("acemnorsuvwxz")) EXPECT_EQ(FontGlyph(c)[0], 0) << c;

  // T: a full bar on top and a narrower stem beneath; the exclamation mark has a gap before its dot.
  EXPECT_GT(__builtin_popcount(FontGlyph('T')[0]), __builtin_popcount(FontGlyph('T')[3]));
  EXPECT_NE(FontGlyph('!')[4], 0);
  EXPECT_EQ(FontGlyph('!')[5], 0);
  EXPECT_NE(FontGlyph('!')[6], 0);
}

}  // namespace
