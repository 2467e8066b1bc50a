/*
 * Drives the text output calls against a `screens` record and checks three results: the bytes sent
 * to the caller, the cells on the local page, and the cursor row and column kept in
 * `screens.output`. Each call goes out as a positioning sequence, the opening colour, the text
 * with its markup turned into colours, a reset, and then the optional bell or line end. `Sent()`
 * hands over what went out since it was last read, so each expectation covers the calls just
 * before it. The later fixtures cover line ends at the foot of the text area and raw sends,
 * including one after a hang-up.
 */
#include "output/display_text.h"

#include <string>
#include <vector>

#include "output/output_fixture.h"

namespace {

class DisplayTextTest : public OutputTest {};

// What one call sends at row 16, column 1, between the positioning and the closing reset, and
// how far the plain copy moves the column.
struct MarkupCase {
  const char* name;
  std::string text;
  int16_t foreground, background;
  bool blink;
  // Leaves out the positioning sequence and the final reset, which the loop adds around it.
  std::string coloured;
  // Counts the characters shown: "^QUOTAR^ reports" is 16 characters long but moves the column by
  // 14.
  int plainLength;
};

// A delimiter gives colour when the same delimiter occurs again later; otherwise it is printed,
// along with a modifier before it. Closing a pair goes back to the colours of the call, not to
// those of an enclosing pair: in "@a^b^c@d" the "c" is in colour 7, not cyan, and the closing "@"
// still sends its own reset and call colour. Pairs may therefore cross, and the sequences must be
// compared in full, redundant ones included.
TEST_F(DisplayTextTest, MarkupReachesTheCallerByteForByte) {
  const std::string k4 = "\x1b[0;31;40m";
  const std::string k4Blink = "\x1b[5;31;40m";
  // Bright and blinking takes two sequences: the first sets bold, and the second adds blink
  // without clearing it. The dark form above has the blink sequence alone.
  const std::string k12Blink = "\x1b[1;31;40m\x1b[5;31;40m";
  const std::vector<MarkupCase> cases = {
      {"plain", "Opening user record......", 7, 0, false, k7 + "Opening user record......", 25},
      {"caret pair", "^QUOTAR^ reports", 7, 0, false, k7 + kReset + k12 + "QUOTAR" + kReset + k7 + " reports", 14},
      {"star is dark", "*^dark^", 7, 0, false, k7 + kReset + k4 + "dark" + kReset + k7, 4},
      {"percent blinks bright", "%^hot^", 7, 0, false, k7 + kReset + k12Blink + "hot" + kReset + k7, 3},
      {"percent star", "%*^x^", 7, 0, false, k7 + kReset + k4Blink + "x" + kReset + k7, 1},
      {"star percent", "*%^x^", 7, 0, false, k7 + kReset + k4Blink + "x" + kReset + k7, 1},
      {"every delimiter", "@a@^b^|c|{d{}e}~f~`g`", 7, 0, false,
       k7 + kReset + "\x1b[1;36;40ma" + kReset + k7 + kReset + k12 + "b" + kReset + k7 + kReset + "\x1b[1;35;40mc" +
           kReset + k7 + kReset + "\x1b[1;33;40md" + kReset + k7 + kReset + "\x1b[1;37;40me" + kReset + k7 + kReset +
           "\x1b[1;34;40mf" + kReset + k7 + kReset + "\x1b[1;32;40mg" + kReset + k7,
       7},
      {"dark delimiters", "*@a@*}b}", 7, 0, false,
       k7 + kReset + "\x1b[0;36;40ma" + kReset + k7 + kReset + "\x1b[0;37;40mb" + kReset + k7, 2},
      {"call background on every sequence", "^x^y", 7, 1, false,
       "\x1b[0;37;44m" + kReset + "\x1b[1;31;44mx" + kReset + "\x1b[0;37;44my", 2},
      {"blinking call, dim colour", "a^b^c", 7, 0, true,
       "\x1b[5;37;40ma" + kReset + k12 + "b" + kReset + "\x1b[5;37;40mc", 3},
      {"blinking call, bright colour", "a", 14, 0, true, "\x1b[1;33;40m\x1b[5;33;40ma", 1},
      {"continue prompt", " Press <%}ENTER}> to Continue ", 12, 0, false,
       k12 + " Press <" + kReset + "\x1b[1;37;40m\x1b[5;37;40mENTER" + kReset + k12 + "> to Continue ", 27},
      {"lone delimiter", "a^b", 7, 0, false, k7 + "a^b", 3},
      {"third caret is lone", "^x^ ^", 7, 0, false, k7 + kReset + k12 + "x" + kReset + k7 + " ^", 3},
      {"modifier before a lone delimiter", "x*^y", 7, 0, false, k7 + "x*^y", 3},
      {"modifier before a closing delimiter", "^a*^", 7, 0, false, k7 + kReset + k12 + "a*" + kReset + k7, 1},
      {"pair inside a pair", "@a^b^c@d", 7, 0, false,
       k7 + kReset + "\x1b[1;36;40ma" + kReset + k12 + "b" + kReset + k7 + "c" + kReset + k7 + "d", 4},
      {"crossing pairs", "^a@b^c@", 7, 0, false,
       k7 + kReset + k12 + "a" + kReset + "\x1b[1;36;40mb" + kReset + k7 + "c" + kReset + k7, 3},
      {"empty pair", "^^x", 7, 0, false, k7 + kReset + k12 + kReset + k7 + "x", 1},
  };
  for (const MarkupCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts away from column 1, so that the column checked below must come from this call's
    // placement.
    screens.output.cursorColumn = 0;
    DisplayText(screens, c.text, {.foreground = c.foreground, .background = c.background, .blink = c.blink},
                {.row = 16, .column = 1});
    EXPECT_EQ(Sent(), "\x1b[16;1f" + c.coloured + kReset);
    EXPECT_EQ(screens.output.cursorColumn, 1 + c.plainLength);
    EXPECT_EQ(screens.output.cursorRow, 16);
  }
}

TEST_F(DisplayTextTest, PlainCopyWhenColoursOrAnsiAreOff) {
  // Turning colours off removes the colour sequences and the markup, but positioning and the
  // closing reset still go out. When ANSI was not detected, as in the second half, no escape
  // sequence goes out at all and the text lands wherever the caller's cursor is; the bell is still
  // sent.
  screens.session.caller.ansiOn = false;
  DisplayText(screens, "%^QUOTAR^ reports", {}, {.row = 16, .column = 1});
  EXPECT_EQ(Sent(), "\x1b[16;1fQUOTAR reports" + kReset);

  screens.session.caller.ansiDetected = false;
  DisplayText(screens, "*^QUOTAR^ reports", {.bell = true}, {.row = 16, .column = 1});
  EXPECT_EQ(Sent(), "QUOTAR reports\a");
}

TEST_F(DisplayTextTest, BellFollowsTheCallersCopyOnly) {
  DisplayText(screens, "hi", {.bell = true}, {.row = 2, .column = 3});
  EXPECT_EQ(Sent(), "\x1b[2;3f" + k7 + "hi" + kReset + "\a");
  // The sysop's side stays silent: the bell is a byte at the end of the caller's copy, after the
  // reset.
  EXPECT_EQ(ScreenBellCount(), 0);
}

TEST_F(DisplayTextTest, LiteralStyleKeepsTheMarkupForThatWriteOnly) {
  DisplayText(screens, "^x^", {.literal = true}, {.row = 1, .column = 1});
  EXPECT_EQ(Sent(), "\x1b[1;1f" + k7 + "^x^" + kReset);
  EXPECT_EQ(screens.output.cursorColumn, 4);

  // The same text without the flag is coloured again, so the literal style must not leave any
  // state behind.
  DisplayText(screens, "^x^", {}, {.row = 1, .column = 1});
  EXPECT_EQ(Sent(), "\x1b[1;1f" + k7 + kReset + k12 + "x" + kReset + k7 + kReset);

  // A typed '%' or '*' before a delimiter (a wrapped tail redrawn) stays on both screens, and the
  // cursor goes past it: the next echo lands after the last character shown.
  for (bool ansi : {true, false}) {
    screens.session.caller.ansiOn = ansi;
    DisplayText(screens, "50%`x`", {.literal = true}, {.row = 3, .column = 10});
    EXPECT_EQ(Sent(), "\x1b[3;10f" + (ansi ? k7 : std::string()) + "50%`x`" + kReset) << ansi;
    // Six characters from column 10 end at 16. Measuring a copy with the "%" stripped would give
    // 15, and the next echo would overwrite the last character.
    EXPECT_EQ(screens.output.cursorColumn, 16) << ansi;
    // substr counts from 0, so offset 9 is column 10.
    EXPECT_EQ(ScreenRow(3).substr(9, 6), "50%`x`") << ansi;
  }
}

// Even with nothing to print, the position, the colour and the reset are sent, and the recorded
// cursor follows.
TEST_F(DisplayTextTest, EmptyTextOnlyMovesTheCallersCursor) {
  DisplayText(screens, "", {.foreground = 0}, {.row = 9, .column = 33});
  EXPECT_EQ(Sent(), "\x1b[9;33f\x1b[0;30;40m" + kReset);
  EXPECT_EQ(screens.output.cursorRow, 9);
  EXPECT_EQ(screens.output.cursorColumn, 33);
}

TEST_F(DisplayTextTest, MoveCursorSendsTheMoveInWhiteAndWritesNothing) {
  // Puts a character at the target first, so that a move which wrote even a blank would show.
  ScreenPutCell(9, 33, 'K', 0x07);
  MoveCursor(screens, 9, 33);
  EXPECT_EQ(Sent(), "\x1b[9;33f\x1b[1;37;40m" + kReset);
  EXPECT_EQ(screens.output.cursorRow, 9);
  EXPECT_EQ(screens.output.cursorColumn, 33);
  EXPECT_EQ(ScreenGetCell(9, 33).ch, 'K');
  EXPECT_EQ(ScreenCursorRow(), 9);
  EXPECT_EQ(ScreenCursorColumn(), 33);

  MoveCursor(screens, 0, 5);  // 0 keeps the row
  EXPECT_EQ(Sent(), "\x1b[9;5f\x1b[1;37;40m" + kReset);
  screens.session.caller.ansiDetected = false;  // no positioning for the caller: nothing to send
  MoveCursor(screens, 3, 3);
  EXPECT_EQ(Sent(), "");
  // The recorded row moves although the caller was sent nothing, so the record and the local page
  // stay in step.
  EXPECT_EQ(screens.output.cursorRow, 3);
}

// The start fields are the cursor before the call; row and column are what the call asks for,
// where 0 keeps the current value.
struct PlaceCase {
  const char* name;
  int16_t startRow, startColumn;
  int16_t row, column;
  bool centre;
  std::string text;
  std::string position;  // the positioning sequence's numbers
  int16_t columnAfter;
};

// Rows stop at 23 and columns at 80, both for the start and for the column after the text: 8
// characters from column 75 would end at 83 and are recorded as 80. Centring starts at (80 -
// length) / 2 but not below 1, so 40 characters start at 20 and end at 60, while 79 give 0 and
// start at 1. A text longer than 80 is not centred and keeps the column asked for.
TEST_F(DisplayTextTest, PositionIsClampedCentredAndAdvanced) {
  const std::string forty(40, 'x');
  const std::vector<PlaceCase> cases = {
      {"row past the text area", 5, 5, 30, 1, false, "a", "23;1", 2},
      {"row and column 0 keep the position", 7, 75, 0, 0, false, "abcdefgh", "7;75", 80},
      {"fresh position clamps to the top left", 0, 0, 0, 0, false, "", "1;1", 1},
      {"column past the line", 3, 3, 3, 200, false, "", "3;80", 80},
      {"centred 40", 1, 1, 1, 1, true, forty, "1;20", 60},
      {"centred counts the plain copy", 1, 1, 1, 1, true, "%^" + forty + "^", "1;20", 60},
      {"centred 79", 1, 1, 1, 1, true, std::string(79, 'x'), "1;1", 80},
      {"centred 80", 1, 1, 1, 1, true, std::string(80, 'x'), "1;1", 80},
      {"centred 81 keeps its column", 1, 1, 1, 5, true, std::string(81, 'x'), "1;5", 80},
      {"not centred", 1, 1, 1, 5, false, forty, "1;5", 45},
  };
  screens.session.caller.ansiOn = false;
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    screens.output.cursorRow = c.startRow;
    screens.output.cursorColumn = c.startColumn;
    DisplayText(screens, c.text, {}, {.row = c.row, .column = c.column, .centre = c.centre});
    // The 3 extra characters are the escape, the "[" and the closing "f" around the numbers.
    EXPECT_EQ(Sent().substr(0, c.position.size() + 3), "\x1b[" + c.position + "f");
    EXPECT_EQ(screens.output.cursorColumn, c.columnAfter);
  }
}

// Changing case leaves delimiters working and digits alone. The last call, with the case as it is,
// shows that the earlier conversions did not reach the string passed in.
TEST_F(DisplayTextTest, CaseIsAppliedToACopyOfTheCallersText) {
  const std::string text = "Mixed ^Case^ 9";
  DisplayText(screens, text, {.textCase = TextCase::Upper}, {.row = 1, .column = 1});
  EXPECT_EQ(text, "Mixed ^Case^ 9");
  EXPECT_EQ(Sent(), "\x1b[1;1f" + k7 + "MIXED " + kReset + k12 + "CASE" + kReset + k7 + " 9" + kReset);

  DisplayText(screens, text, {.textCase = TextCase::Lower}, {.row = 1, .column = 1});
  EXPECT_EQ(Sent(), "\x1b[1;1f" + k7 + "mixed " + kReset + k12 + "case" + kReset + k7 + " 9" + kReset);
  DisplayText(screens, text, {.textCase = TextCase::AsIs}, {.row = 1, .column = 1});
  EXPECT_EQ(Sent(), "\x1b[1;1f" + k7 + "Mixed " + kReset + k12 + "Case" + kReset + k7 + " 9" + kReset);
  EXPECT_EQ(text, "Mixed ^Case^ 9");
}

TEST_F(DisplayTextTest, NewLineAfterTheText) {
  DisplayText(screens, "hi", {}, {.row = 4, .column = 10, .newLineAfter = true});
  EXPECT_EQ(Sent(), "\x1b[4;10f" + k7 + "hi" + kReset + "\r\n");
  EXPECT_EQ(screens.output.cursorRow, 5);
  EXPECT_EQ(screens.output.cursorColumn, 1);
}

// Local mode and a closed port each suppress everything, including positioning, bell and line end.
// The cursor record still advances, here from row 1 to row 2.
TEST_F(DisplayTextTest, NothingGoesOutWithoutACallerOrAnOpenPort) {
  screens.session.caller.localMode = true;
  DisplayText(screens, "local", {.bell = true}, {.row = 1, .column = 1, .newLineAfter = true});
  EXPECT_EQ(Sent(), "");

  screens.session.caller.localMode = false;
  SerialClose();
  DisplayText(screens, "closed", {.bell = true}, {.row = 1, .column = 1, .newLineAfter = true});
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(screens.output.cursorColumn, 1);
  EXPECT_EQ(screens.output.cursorRow, 2);
}

// An attribute holds the foreground in the low four bits, the background above it and blink in the
// top bit. The "*" turns light blue 9 into blue 1, so with background 1 and "%" the cell is 0x80 +
// 0x10 + 0x01 = 0x91.
TEST_F(DisplayTextTest, LocalScreenGetsTheSameColours) {
  DisplayText(screens, "^QUOTAR^ %*~blinks~", {.background = 1}, {.row = 16, .column = 3});
  EXPECT_EQ(ScreenRow(16).substr(0, 22), "  QUOTAR blinks       ");
  EXPECT_EQ(ScreenGetCell(16, 3).attr, 0x1C);   // light red on blue
  EXPECT_EQ(ScreenGetCell(16, 9).attr, 0x17);   // back to light grey on blue
  EXPECT_EQ(ScreenGetCell(16, 10).attr, 0x91);  // blue on blue, blinking
  EXPECT_EQ(ScreenGetCell(16, 1).attr, 0x07);   // untouched before the column
  EXPECT_EQ(ScreenCurrentAttr(), 0x0F);         // plain console output in white on black afterwards
}

TEST_F(DisplayTextTest, LocalScreenGetsThePlainCopyWithoutAnsi) {
  screens.session.caller.ansiDetected = false;
  screens.session.caller.localMode = true;
  DisplayText(screens, "^hi^", {}, {.row = 5, .column = 10});
  EXPECT_EQ(ScreenRow(5).substr(8, 4), " hi ");
  EXPECT_EQ(ScreenCursorRow(), 5);
  // Column 10 plus the two letters shown; the carets take no columns.
  EXPECT_EQ(ScreenCursorColumn(), 12);
}

// The page is the caller's: the sysop's terminal not showing it (F9) changes nothing on it.
TEST_F(DisplayTextTest, LocalDisplayOffStillKeepsThePage) {
  screens.session.sysop.screenOn = false;
  DisplayText(screens, "kept", {}, {.row = 5, .column = 10, .newLineAfter = true});
  EXPECT_EQ(ScreenRow(5).substr(8, 6), " kept ");
  EXPECT_EQ(ScreenCursorRow(), 6);
  EXPECT_EQ(Sent(), "\x1b[5;10f" + k7 + "kept" + kReset + "\r\n");
}

struct StripCase {
  std::string text;
  // Offset from 0; a modifier before it is left in place.
  size_t start;
  std::string stripped;
};

// At most one "*" and one "%", in either order, go from in front of a delimiter, so "**^" keeps
// one star and "%%*^" keeps one percent sign. The delimiter need not have a partner: "x*^y" loses
// its star here, whereas DisplayText shows it unchanged.
TEST(StripColorModifiers, RemovesModifiersStandingBeforeADelimiter) {
  const std::vector<StripCase> cases = {
      {"*^a^ %@b@ %*~c~ *%`d`", 0, "^a^ @b@ ~c~ `d`"},
      {"5 * 3 % 2", 0, "5 * 3 % 2"},
      {"x*^y", 0, "x^y"},
      {"^a*^", 0, "^a^"},
      {"**^", 0, "*^"},
      {"%%*^", 0, "%^"},
      {"*^a^ *^b^", 4, "*^a^ ^b^"},
      {"*^a^", 9, "*^a^"},  // a start past the end leaves the text as it is
  };
  for (const StripCase& c : cases) {
    const std::string text = c.text;
    EXPECT_EQ(StripColorModifiers(text, c.start), c.stripped) << c.text;
    EXPECT_EQ(text, c.text);
  }
}

class NewLinesTest : public OutputTest {};

struct NewLinesCase {
  int16_t startRow;
  int count;
  bool loneEnterTyped;
  // The CR LF pairs expected on the line, which can exceed the count asked for.
  int pairs;
  int16_t rowAfter;
};

// A line end made on row 23 sends a second pair unless a lone Enter was typed. From row 22 with
// count 3, the first only moves to row 23 and sends one pair, and the other two send two each: 1 +
// 2 + 2 = 5.
TEST_F(NewLinesTest, ExtraLineEndPastTheLastRowUnlessALoneEnter) {
  // loneEnterTyped stands for today's inputs "", "\r", "\r\n", "y": only a lone CR sets it.
  const std::vector<NewLinesCase> cases = {
      {22, 3, false, 5, 23}, {22, 3, true, 3, 23}, {5, 2, false, 2, 7}, {5, 2, true, 2, 7}, {23, 1, false, 2, 23},
  };
  for (const NewLinesCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "from row " << c.startRow << " count " << c.count << " lone Enter "
                                    << c.loneEnterTyped);
    screens.output.cursorRow = c.startRow;
    screens.output.cursorColumn = 40;
    screens.output.loneEnterTyped = c.loneEnterTyped;
    NewLines(screens, c.count);
    std::string expected;
    for (int i = 0; i < c.pairs; ++i) expected += "\r\n";
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(screens.output.cursorRow, c.rowAfter);
    EXPECT_EQ(screens.output.cursorColumn, 1);
  }
}

// The column stays at 40 too; a real line end would have set it to 1.
TEST_F(NewLinesTest, CountBelowOneDoesNothing) {
  screens.output.cursorRow = 5;
  screens.output.cursorColumn = 40;
  for (int count : {0, -3}) {
    NewLines(screens, count);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(screens.output.cursorRow, 5);
    EXPECT_EQ(screens.output.cursorColumn, 40);
  }
}

TEST_F(NewLinesTest, ScrollsTheLocalTextAreaOnItsLastRow) {
  screens.session.caller.localMode = true;
  DisplayText(screens, "top", {}, {.row = 1, .column = 1});
  DisplayText(screens, "bottom", {}, {.row = 23, .column = 1});
  // Row 24 lies below the text area, so this cell must survive the scroll that pushes "top" off
  // row 1.
  ScreenPutCell(24, 1, 'S', 0x70);
  NewLines(screens, 1);
  EXPECT_EQ(ScreenRow(22).substr(0, 6), "bottom");
  EXPECT_EQ(ScreenRow(23).substr(0, 6), "      ");
  EXPECT_EQ(ScreenRow(1).substr(0, 3), "   ");
  EXPECT_EQ(ScreenGetCell(24, 1).ch, 'S');
  EXPECT_EQ(screens.output.cursorRow, 23);
}

class SendToCallerTest : public OutputTest {};

TEST_F(SendToCallerTest, SendsOnlyToAnOpenLineWithACaller) {
  SendToCaller(screens, "abc");
  EXPECT_EQ(Sent(), "abc");
  // The port is still open here, so local mode alone stops the send.
  screens.session.caller.localMode = true;
  SendToCaller(screens, "abc");
  EXPECT_EQ(Sent(), "");
}

TEST_F(SendToCallerTest, AHangUpSeenBySendIsRecordedNotActedOn) {
  // The send returns: the input loop and the run's step boundaries end the door on the signal.
  SerialFakeHangUp();
  // -1 stands for a call that returned without ending the door.
  EXPECT_EQ(ExitCodeOf([this] { SendToCaller(screens, "lost"); }), -1);
  EXPECT_TRUE(SerialCarrierSignalRaised());
  DisplayText(screens, "more", {}, {.row = 1, .column = 1, .newLineAfter = true});  // later writes go nowhere, quietly
  EXPECT_EQ(screens.output.cursorRow, 2);
}

}  // namespace
