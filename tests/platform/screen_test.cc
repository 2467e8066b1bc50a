/*
 * Byte scripts and direct cell calls go into a text page of 25 rows by 80 columns, and the tests
 * read back glyphs, attributes, cursor, bell count and change counter. The page, cursor, colour
 * and text area are one shared state behind free functions, so a script has to be preceded by a
 * reset for its result to stand alone. Most parser tests go through Feed, which replays one script
 * in differently sized pieces and compares snapshots, then leaves the result on the screen for
 * cell checks. Rows and columns count from 1.
 */
#include "platform/screen.h"

#include <string>

#include "door_fixture.h"

namespace {

// The defaulted comparison covers each field, so a field added here joins all of Feed's
// comparisons. Bells are counted because they leave no mark on the page.
struct Snapshot {
  ScreenBuffer page{};
  int row = 0, column = 0, bells = 0;
  uint8_t attr = 0;
  bool operator==(const Snapshot&) const = default;
};

// The page is copied out, so a snapshot stays valid after Feed resets the screen for its next
// replay.
Snapshot Take() {
  Snapshot s;
  ScreenCopyPage(s.page);
  s.row = ScreenCursorRow();
  s.column = ScreenCursorColumn();
  s.bells = ScreenBellCount();
  s.attr = ScreenCurrentAttr();
  return s;
}

// Kept apart from the text because a hex escape in a literal swallows following hex digits: the 7
// of the two-byte form would become part of the escape's own number.
std::string Esc(const std::string& rest) { return "\x1b" + rest; }

class ScreenTest : public DoorTest {
 protected:
  // Feeds the script whole, byte by byte and split at every position; all must agree.
  static Snapshot Feed(const std::string& script) {
    ScreenReset();
    ConsoleWrite(script);
    Snapshot whole = Take();
    ScreenReset();
    for (char c : script) ConsoleWrite(std::string_view(&c, 1));
    EXPECT_EQ(Take(), whole) << "byte by byte differs";
    // A script of n bytes has n - 1 inner cuts; cuts at 0 and n would only repeat the whole feed.
    for (size_t cut = 1; cut < script.size(); ++cut) {
      ScreenReset();
      ConsoleWrite(std::string_view(script).substr(0, cut));
      ConsoleWrite(std::string_view(script).substr(cut));
      EXPECT_EQ(Take(), whole) << "split at " << cut << " differs";
    }
    // Replayed whole once more, so the caller's cell checks see the unsplit result even if a split
    // went wrong.
    ScreenReset();
    ConsoleWrite(script);
    return whole;
  }
  // On a blank row the search finds nothing and returns npos; adding 1 wraps to 0, giving an empty
  // string. Colour is ignored, so a row of coloured blanks is empty too.
  static std::string Trimmed(int row) {
    std::string text = ScreenRow(row);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

TEST_F(ScreenTest, ResetGivesABlankPage) {
  // Colour, bell count, text area and cursor visibility are all moved off their defaults first, or
  // the checks after the reset would prove nothing.
  ConsoleWrite(Esc("[1;31;44mjunk\a"));
  ScreenSetTextArea(1, 25);
  ScreenShowCursor(false);
  ScreenReset();
  EXPECT_EQ(Trimmed(1), "");
  EXPECT_EQ(ScreenGetCell(25, 80).attr, 0x07);
  EXPECT_EQ(ScreenCurrentAttr(), 0x07);
  EXPECT_EQ(ScreenCursorRow(), 1);
  EXPECT_EQ(ScreenCursorColumn(), 1);
  EXPECT_TRUE(ScreenCursorVisible());
  EXPECT_EQ(ScreenTextAreaTop(), 1);
  EXPECT_EQ(ScreenTextAreaBottom(), 23);
  EXPECT_EQ(ScreenBellCount(), 0);
}

TEST_F(ScreenTest, TextWrapsAfterColumn80AndControlsMoveTheCursor) {
  Feed(std::string(80, 'a') + "b");
  EXPECT_EQ(ScreenRow(1), std::string(80, 'a'));
  EXPECT_EQ(Trimmed(2), "b");
  EXPECT_EQ(ScreenCursorRow(), 2);
  EXPECT_EQ(ScreenCursorColumn(), 2);

  // A full row followed by CR LF moves down one row only, as the text writer expects.
  Feed(std::string(80, 'a') + "\r\nnext");
  // If the 80th glyph moved the cursor down for good, the line feed would add a second move and
  // this text would land on row 3.
  EXPECT_EQ(Trimmed(2), "next");
  EXPECT_EQ(Trimmed(3), "");

  // X leaves the cursor in column 2; four backspaces stop at column 1 without erasing. Y and Z
  // then overwrite columns 1 and 2, c survives, and the cursor ends in column 3.
  Snapshot s = Feed("abc\rX\b\b\b\bY\aZ\a");
  EXPECT_EQ(Trimmed(1), "YZc");
  EXPECT_EQ(s.column, 3);
  EXPECT_EQ(s.bells, 2);

  // Bytes outside the sequences show as their glyphs, also control-range and high codes.
  Feed(std::string("\x01\x1a\xdb\xc9\t\f", 6));
  // Tab and form feed take one cell each here: no jump to a tab stop and no page clear.
  EXPECT_EQ(ScreenRow(1).substr(0, 6), std::string("\x01\x1a\xdb\xc9\t\f", 6));
}

TEST_F(ScreenTest, LineFeedAtTheBottomScrollsOnlyTheTextArea) {
  ScreenReset();
  ScreenWriteAt(1, 1, "top", 0x07);
  ScreenWriteAt(23, 1, "bottom", 0x07);
  ScreenWriteAt(24, 1, "status 24", 0x70);
  ScreenWriteAt(25, 1, "status 25", 0x70);
  ScreenSetColor(15, 1);
  ConsoleWrite(Esc("[23;1H") + "\nnew");
  EXPECT_EQ(Trimmed(22), "bottom");
  EXPECT_EQ(Trimmed(23), "new");
  EXPECT_EQ(Trimmed(1), "");
  EXPECT_EQ(Trimmed(24), "status 24");
  EXPECT_EQ(Trimmed(25), "status 25");
  EXPECT_EQ(ScreenGetCell(23, 80).attr, 0x1F) << "the new row is blank in the current colour";

  // A glyph past column 80 of the bottom row scrolls too.
  ConsoleWrite(Esc("[23;80H") + "xy");
  // The x fills row 23, column 80; the y needs a new row, so the scroll lifts x to row 22 before y
  // is placed in column 1.
  EXPECT_EQ(ScreenGetCell(22, 80).ch, 'x');
  EXPECT_EQ(Trimmed(23), "y");
  EXPECT_EQ(Trimmed(24), "status 24");

  // With the area widened to the status rows, row 25 is the bottom.
  ScreenSetTextArea(1, 25);
  ConsoleWrite(Esc("[25;1H") + "\n");
  EXPECT_EQ(Trimmed(23), "status 24");
  EXPECT_EQ(Trimmed(24), "status 25");
  EXPECT_EQ(Trimmed(25), "");
}

TEST_F(ScreenTest, CursorPositionIsClampedToThePage) {
  struct Case {
    std::string sequence;
    int row, column;
  } cases[] = {
      {Esc("[16;1f"), 16, 1},   {Esc("[5;10H"), 5, 10}, {Esc("[H"), 1, 1},     {Esc("[0;0f"), 1, 1},
      {Esc("[99;99H"), 25, 80}, {Esc("[7H"), 7, 1},     {Esc("[;12H"), 1, 12}, {Esc("[123456789012;3H"), 25, 3},
  };
  for (const Case& c : cases) {
    // Starting from 12,40 shows that an omitted coordinate means 1 and not "unchanged": "[7H" must
    // give column 1. The twelve-digit row exceeds 32 bits and must still clamp to 25.
    Snapshot s = Feed(Esc("[12;40H") + c.sequence);
    EXPECT_EQ(s.row, c.row) << c.sequence.substr(1);
    EXPECT_EQ(s.column, c.column) << c.sequence.substr(1);
  }
}

TEST_F(ScreenTest, ColourSequencesMapAnsiToPcColours) {
  // ANSI and PC colours swap the red and blue bits, so 31 becomes 4 and 44 becomes background 1.
  // Bold adds 8 and blink adds 0x80: bold red on blue is 0x1C, and a later 5 without a 0 keeps the
  // bold, giving 0x9C.
  struct Case {
    std::string sequence;
    uint8_t attr;
  } cases[] = {
      {Esc("[0;37;40m"), 0x07},
      {Esc("[1;31;44m"), 0x1C},
      {Esc("[5;31;40m"), 0x84},
      {Esc("[1;31;44m") + Esc("[5;31;44m"), 0x9C},  // how the writer makes a bright colour blink
      {Esc("[0;33;40m"), 0x06},
      {Esc("[1;36;45m"), 0x5B},
      {Esc("[0;30;47m"), 0x70},
      {Esc("[1;34;42m"), 0x29},
      {Esc("[1;37;43m") + Esc("[0m"), 0x07},
      {Esc("[1;37;43m") + Esc("[m"), 0x07},
      {Esc("[1;32;46m") + Esc("[7;4;22m"), 0x3A},  // forms the door never writes change nothing
  };
  for (const Case& c : cases) {
    Snapshot s = Feed(c.sequence + "Q");
    EXPECT_EQ(s.attr, c.attr) << c.sequence.substr(1);
    EXPECT_EQ(ScreenGetCell(1, 1).ch, 'Q');
    EXPECT_EQ(ScreenGetCell(1, 1).attr, c.attr) << c.sequence.substr(1);
  }
}

TEST_F(ScreenTest, ClearPageAndClearToEndOfRow) {
  ScreenReset();
  ScreenWriteAt(25, 1, "status", 0x70);
  // Unlike ScreenClear, this sequence blanks the status rows as well, and it homes the cursor.
  ConsoleWrite(Esc("[10;10H") + Esc("[1;37;44m") + Esc("[2J"));
  EXPECT_EQ(ScreenCursorRow(), 1);
  EXPECT_EQ(ScreenCursorColumn(), 1);
  for (int row : {1, 23, 25}) {
    EXPECT_EQ(Trimmed(row), "") << row;
    EXPECT_EQ(ScreenGetCell(row, 80).attr, 0x1F) << row;
  }

  for (const std::string& erase : {Esc("[K"), Esc("[0K")}) {
    // The row is filled to column 80 first, so the erase has something to remove on its right and
    // ten glyphs to leave alone on its left.
    Feed(std::string(80, 'x') + Esc("[1;11H") + Esc("[0;31;40m") + erase);
    EXPECT_EQ(Trimmed(1), std::string(10, 'x'));
    EXPECT_EQ(ScreenGetCell(1, 11).attr, 0x04);
    EXPECT_EQ(ScreenGetCell(1, 10).attr, 0x07);
    EXPECT_EQ(ScreenCursorColumn(), 11) << "the cursor stays";
    EXPECT_EQ(ScreenGetCell(2, 1).ch, ' ');
  }
}

TEST_F(ScreenTest, UnknownAndBrokenSequencesAreSwallowed) {
  struct Case {
    std::string script;
    std::string row1;
  } cases[] = {
      {Esc("[?25l") + "a", "a"},
      {Esc("[3A") + Esc("[s") + Esc("[6n") + "b", "b"},
      {Esc("[1 q") + "c", "c"},
      {Esc("7") + "d", "d"},                       // two-byte form
      {Esc("[12") + Esc("[0;37;40m") + "e", "e"},  // an escape abandons the open sequence
      {Esc("[12\r") + "f", "f"},                   // a control byte ends it and still acts
      {Esc("[2J") + Esc("[J") + Esc("[1J") + "g", "g"},
      {std::string("\x1b", 1), ""},
  };
  for (const Case& c : cases) {
    Feed(c.script);
    // The whole row is compared, so any sequence byte leaking out as a glyph would show beside the
    // letter.
    EXPECT_EQ(Trimmed(1), c.row1) << c.script.substr(1);
  }

  // An endless run of parameters is dropped after a bounded length; the parser recovers.
  ScreenReset();
  ConsoleWrite(Esc("[") + std::string(5000, ';') + "m");
  // The absolute move fixes where "ok" lands, wherever the overlong sequence left the cursor.
  ConsoleWrite(Esc("[0;37;40m") + Esc("[3;4Hok"));
  EXPECT_EQ(ScreenGetCell(3, 4).ch, 'o');
  EXPECT_EQ(ScreenGetCell(3, 5).ch, 'k');
  EXPECT_EQ(ScreenCurrentAttr(), 0x07);
}

TEST_F(ScreenTest, DoorOutputScriptParsesTheSameHoweverItIsSplit) {
  // What the text writer and the screen control send for a markup text, a clear and a clear-to-end.
  std::string script = Esc("[1;37;40m") + Esc("[2J") + "\r\n" + Esc("[16;1f") + Esc("[0;37;40m") + Esc("[0m") +
                       Esc("[1;31;40m") + Esc("[5;31;40m") + "QUOTAR" + Esc("[0m") + Esc("[0;37;40m") + " reports" +
                       Esc("[0m") + Esc("[20;5f") + Esc("[1;37;44m") + Esc("[0K") + "\r\n\a";
  // The clear runs in bright white on black, hence 0x0F left of the later erase at 20,5. QUOTAR
  // fills columns 1 to 6 in blinking bright red, 0x8C, so column 8 is the r of "reports" in plain
  // 0x07.
  Snapshot s = Feed(script);
  EXPECT_EQ(Trimmed(16), "QUOTAR reports");
  EXPECT_EQ(ScreenGetCell(16, 1).attr, 0x8C);
  EXPECT_EQ(ScreenGetCell(16, 8).attr, 0x07);
  EXPECT_EQ(ScreenGetCell(20, 4).attr, 0x0F);
  EXPECT_EQ(ScreenGetCell(20, 5).attr, 0x1F);
  EXPECT_EQ(s.row, 21);
  EXPECT_EQ(s.column, 1);
  EXPECT_EQ(s.bells, 1);
}

TEST_F(ScreenTest, SetColorPacksTheAttribute) {
  // Foregrounds from 16 up mean blink: 31 is 16 + 15, so on background 4 it packs as 0x80 + 0x40 +
  // 0x0F = 0xCF.
  struct Case {
    int foreground, background;
    uint8_t attr;
  } cases[] = {{7, 0, 0x07}, {31, 4, 0xCF}, {14, 1, 0x1E}, {16, 7, 0xF0}, {15, 0, 0x0F}, {0, 7, 0x70}};
  for (const Case& c : cases) {
    ScreenSetColor(c.foreground, c.background);
    EXPECT_EQ(ScreenCurrentAttr(), c.attr) << c.foreground << " on " << c.background;
  }
  ScreenSetColor(12, 0);
  ConsoleWrite("r");
  EXPECT_EQ(ScreenGetCell(1, 1).attr, 0x0C);
}

TEST_F(ScreenTest, ClearEmptiesTheTextAreaOnly) {
  ScreenWriteAt(1, 1, "row one", 0x07);
  ScreenWriteAt(24, 1, "status", 0x70);
  ScreenSetColor(15, 1);
  ScreenSetCursor(12, 40);
  ScreenClear();
  EXPECT_EQ(Trimmed(1), "");
  EXPECT_EQ(ScreenGetCell(23, 80).attr, 0x1F);
  EXPECT_EQ(Trimmed(24), "status");
  EXPECT_EQ(ScreenCursorRow(), 1);
  EXPECT_EQ(ScreenCursorColumn(), 1);

  // With the area moved to the status rows, the cursor goes to the top of the area, row 24, and
  // not to row 1 of the page.
  ScreenSetTextArea(24, 25);
  ScreenClear();
  EXPECT_EQ(Trimmed(24), "");
  EXPECT_EQ(ScreenCursorRow(), 24);
}

TEST_F(ScreenTest, CellWritesLeaveTheCursorAndStayOnThePage) {
  ScreenSetCursor(5, 5);
  ScreenPutCell(2, 3, 0xDB, 0xCF);
  // Row 0, row 26 and column 81 lie just off the page; such writes are dropped, and an off-page
  // read gives a blank.
  ScreenPutCell(0, 1, 'x', 0x07);
  ScreenPutCell(26, 1, 'x', 0x07);
  ScreenPutCell(1, 81, 'x', 0x07);
  ScreenWriteAt(3, 78, "abcdef", 0x1E);
  EXPECT_EQ(ScreenGetCell(2, 3).ch, 0xDB);
  EXPECT_EQ(ScreenGetCell(2, 3).attr, 0xCF);
  EXPECT_EQ(ScreenRow(3).substr(77), "abc");
  EXPECT_EQ(ScreenGetCell(4, 1).ch, ' ') << "a cell write does not wrap";
  EXPECT_EQ(ScreenGetCell(3, 80).attr, 0x1E);
  EXPECT_EQ(ScreenCursorRow(), 5);
  EXPECT_EQ(ScreenCursorColumn(), 5);
  EXPECT_EQ(ScreenGetCell(0, 0).ch, ' ');

  ScreenBuffer page{};
  ScreenCopyPage(page);
  // A cell is one 16-bit word, attribute in the high byte and glyph in the low. Row 2, column 3 is
  // index 1 * 80 + 2.
  EXPECT_EQ(page[1 * 80 + 2], 0xCFDB);
  EXPECT_EQ(page[0], 0x0720);
}

TEST_F(ScreenTest, TeletypeKeepsTheCellsAttributeAndAdvances) {
  // The cell gets a colour different from the current one, so the later q shows which of the two
  // teletype output keeps.
  ScreenPutCell(4, 80, 'z', 0x4E);
  ScreenSetColor(7, 0);
  ScreenSetCursor(4, 79);
  ScreenTeletype(' ');
  EXPECT_EQ(ScreenCursorColumn(), 80);
  ScreenTeletype('q');
  EXPECT_EQ(ScreenGetCell(4, 80).ch, 'q');
  EXPECT_EQ(ScreenGetCell(4, 80).attr, 0x4E);
  EXPECT_EQ(ScreenCursorRow(), 5);
  EXPECT_EQ(ScreenCursorColumn(), 1);
}

TEST_F(ScreenTest, GenerationMovesOnEveryVisibleChange) {
  // Only inequality is tested, so the counter may move by any amount for one action.
  auto changes = [](auto action) {
    uint64_t before = ScreenGeneration();
    action();
    return ScreenGeneration() != before;
  };
  EXPECT_TRUE(changes([] { ScreenPutCell(1, 1, 'a', 7); }));
  EXPECT_TRUE(changes([] { ScreenSetCursor(3, 3); }));
  EXPECT_TRUE(changes([] { ScreenShowCursor(false); }));
  EXPECT_TRUE(changes([] { ConsoleWrite("x"); }));
  // A bell changes no cell, yet it has to move the counter too.
  EXPECT_TRUE(changes([] { ConsoleWrite("\a"); }));
  EXPECT_TRUE(changes([] { ScreenClear(); }));
  EXPECT_TRUE(changes([] { ScreenReset(); }));
  EXPECT_FALSE(changes([] {
    ScreenGetCell(1, 1);
    ScreenCursorRow();
  }));
}

}  // namespace

// The plain-output colour is the door's; colour sequences build on the console driver's own
// state. A blinking sequence written after a reset and a bright white plain colour is not bright.
TEST_F(ScreenTest, ColourSequencesBuildOnTheDriverStateNotThePlainColour) {
  ConsoleWrite("\x1b[1;31;40mA\x1b[0m");
  ScreenSetColor(15, 0);
  ConsoleWrite("B\x1b[5;31;47mC");
  // C is 0x80 blink + 0x70 background + 4 red = 0xF4. Had the sequence built on the plain colour
  // 15, its bright bit would have made this 0xFC.
  EXPECT_EQ(ScreenGetCell(1, 1).attr, 0x0C);
  EXPECT_EQ(ScreenGetCell(1, 2).attr, 0x0F);
  EXPECT_EQ(ScreenGetCell(1, 3).attr, 0xF4);
}
