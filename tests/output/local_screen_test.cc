/*
 * Checks the helpers that work on the local page directly: packing colours into an attribute byte
 * and back, drawing large letters from the 8x8 font, the local backspace and the copy of a page.
 * Results are read back cell by cell, with rows and columns counted from 1, and letters are
 * compared with the font's own bits rather than with a stored picture.
 */
#include "output/local_screen.h"

#include <string>
#include <vector>

#include "door_fixture.h"
#include "output/font8x8.h"

namespace {

class LocalScreenTest : public DoorTest {};

struct PackCase {
  int16_t foreground, background, attribute;
};

// The low four bits of the foreground go in as they are, its bit 16 becomes bit 7, and the
// background is shifted up by four. For 31 on 4 that is 0x0F + 0x80 + 0x40 = 0xCF; for 47 on 20
// the surplus bits fall away and leave 0x4F.
TEST_F(LocalScreenTest, PackAttrBuildsTheAttributeByte) {
  const std::vector<PackCase> cases = {
      {31, 4, 0xCF},  {7, 0, 0x07},   {14, 1, 0x1E}, {7, 9, 0x97},
      {16, 0, 0x80},  {31, 8, 0x8F},  // blink and a bright background share bit 7; the high byte stays 0
      {47, 20, 0x4F}, {-1, -1, 0xFF},
  };
  for (const PackCase& c : cases) {
    EXPECT_EQ(PackAttr(c.foreground, c.background), c.attribute) << c.foreground << " on " << c.background;
  }
}

TEST_F(LocalScreenTest, UnpackAttrReadsBitSevenAsBlinkAndRoundTripsEveryByte) {
  CellColours colours = UnpackAttr(0xCF);
  EXPECT_EQ(colours.foreground, 31);
  EXPECT_EQ(colours.background, 4);
  colours = UnpackAttr(0x1E);
  EXPECT_EQ(colours.foreground, 14);
  EXPECT_EQ(colours.background, 1);
  // The byte survives the round trip, the colours need not: 7 on 9 packs to 0x97, which reads back
  // as blinking 7 (16 + 7 = 23) on 1.
  colours = UnpackAttr(PackAttr(7, 9));
  EXPECT_EQ(colours.foreground, 23);
  EXPECT_EQ(colours.background, 1);

  for (int16_t attribute = 0; attribute < 256; ++attribute) {
    colours = UnpackAttr(attribute);
    EXPECT_GE(colours.background, 0);
    EXPECT_LE(colours.background, 7);
    EXPECT_EQ(PackAttr(colours.foreground, colours.background), attribute);
  }
}

TEST_F(LocalScreenTest, BigTextDrawsEachGlyphAsAnEightByEightBlock) {
  const std::string word = "ERROR!";
  BigText(word, "#", 8, 20, 207);
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      bool set = false;
      if (row >= 8 && row <= 15 && column >= 20 && column <= 67) {
        // Column 37 is 17 past the start: letter 17 / 8 = 2, bit 17 % 8 = 1. Bit 0 is the
        // leftmost, mask 0x80.
        const int i = (column - 20) / 8, bit = (column - 20) % 8;
        set = (FontGlyph(static_cast<unsigned char>(word[i]))[row - 8] & (0x80 >> bit)) != 0;
      }
      const ScreenCell cell = ScreenGetCell(row, column);
      EXPECT_EQ(cell.ch, set ? '#' : ' ') << row << "," << column;
      EXPECT_EQ(cell.attr, set ? 0xCF : 0x07) << row << "," << column;
    }
  }
  // The banner is not a blank: every letter leaves marks.
  for (size_t i = 0; i < word.size(); ++i) {
    bool any = false;
    for (int r = 0; r < 8; ++r) any = any || FontGlyph(static_cast<unsigned char>(word[i]))[r] != 0;
    EXPECT_TRUE(any) << word[i];
  }
}

TEST_F(LocalScreenTest, BigTextKeepsClearBitsAndDefaultsToAFullBlock) {
  ScreenPutCell(3, 1, 'k', 0x1E);
  const auto& glyph = FontGlyph('I');
  BigText("I", "", 3, 1, 0x0E);
  for (int b = 0; b < 8; ++b) {
    const ScreenCell cell = ScreenGetCell(3, 1 + b);
    if (glyph[0] & (0x80 >> b)) {
      EXPECT_EQ(cell.ch, 0xDB);
      EXPECT_EQ(cell.attr, 0x0E);
    } else if (b == 0) {
      // Printable glyphs leave their first column blank, so this cell must keep the character put
      // there before.
      EXPECT_EQ(cell.ch, 'k');
    }
  }

  const uint64_t before = ScreenGeneration();
  BigText("", "#", 3, 1, 0x0E);
  EXPECT_EQ(ScreenGeneration(), before);
}

// Parts off the page must be cut, not wrapped to the next row or scrolled. The second M starts at
// row -3, column -4, so cell 1,1 shows its row 4 and bit 5, which is mask 0x04.
TEST_F(LocalScreenTest, BigTextPastThePageEdgesWritesOnlyOnThePage) {
  BigText("MMMM", "#", 22, 70, 0x0F);  // 32 columns from 70, 8 rows from 22
  BigText("M", "#", -3, -4, 0x0F);
  for (int row = 1; row <= kScreenRows; ++row)
    for (int column = 1; column <= kScreenColumns; ++column) {
      const bool inFirst = row >= 22 && column >= 70;
      const bool inSecond = row <= 4 && column <= 3;
      if (!inFirst && !inSecond) {
        EXPECT_EQ(ScreenGetCell(row, column).ch, ' ') << row << "," << column;
      }
    }
  const auto& glyph = FontGlyph('M');
  EXPECT_EQ(ScreenGetCell(25, 70).ch == '#', (glyph[3] & 0x80) != 0);
  EXPECT_EQ(ScreenGetCell(1, 1).ch == '#', (glyph[4] & 0x04) != 0);
}

struct BackspaceCase {
  int row, column;
  int16_t newRow, newColumn;
};

TEST_F(LocalScreenTest, LocalBackspaceBlanksTheCellBefore) {
  const std::vector<BackspaceCase> cases = {{3, 10, 3, 9}, {5, 1, 4, 80}, {1, 1, 1, 1}, {1, 80, 1, 79}};
  for (const BackspaceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.row << "," << c.column);
    ScreenReset();
    // Five full rows of 'x' make the blank count below exact: a second erased cell would show.
    for (int row = 1; row <= 5; ++row) ScreenWriteAt(row, 1, std::string(80, 'x'), 0x1E);
    ScreenSetCursor(c.row, c.column);
    const CursorPlace place = LocalBackspace();
    EXPECT_EQ(place.row, c.newRow);
    EXPECT_EQ(place.column, c.newColumn);
    EXPECT_EQ(ScreenGetCell(c.newRow, c.newColumn).ch, ' ');
    EXPECT_EQ(ScreenGetCell(c.newRow, c.newColumn).attr, 0x1E);
    int blanks = 0;
    for (int r = 1; r <= 5; ++r)
      for (int col = 1; col <= 80; ++col) blanks += ScreenGetCell(r, col).ch == ' ';
    EXPECT_EQ(blanks, 1);
  }
}

// Cells are stored row by row, so row r, column c is at (r - 1) * 80 + c - 1: 25,80 gives 1999.
TEST_F(LocalScreenTest, ScrSaveCopiesThePageCharacterLowAttributeHigh) {
  ScreenPutCell(1, 1, 'A', 0x1E);
  ScreenPutCell(2, 1, 'B', 0xCF);
  ScreenPutCell(25, 80, 'Z', 0x70);
  const ScreenBuffer buffer = ScrSave(0);
  EXPECT_EQ(buffer[0], 0x1E41);
  EXPECT_EQ(buffer[80], 0xCF42);
  EXPECT_EQ(buffer[1999], 0x705A);
  EXPECT_EQ(buffer[1], 0x0720);

  // Only page 0 is drawn on; another page is as the mode set left it.
  for (uint16_t cell : ScrSave(1)) ASSERT_EQ(cell, 0x0720);
}

}  // namespace
