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
  int16_t foreground, background, blink;
  std::string coloured;
  int plainLength;
};

TEST_F(DisplayTextTest, MarkupReachesTheCallerByteForByte) {
  const std::string k4 = "\x1b[0;31;40m";
  const std::string k4Blink = "\x1b[5;31;40m";
  const std::string k12Blink = "\x1b[1;31;40m\x1b[5;31;40m";
  const std::vector<MarkupCase> cases = {
      {"plain", "Opening user record......", 7, 0, 0, k7 + "Opening user record......", 25},
      {"caret pair", "^QUOTAR^ reports", 7, 0, 0, k7 + kReset + k12 + "QUOTAR" + kReset + k7 + " reports", 14},
      {"star is dark", "*^dark^", 7, 0, 0, k7 + kReset + k4 + "dark" + kReset + k7, 4},
      {"percent blinks bright", "%^hot^", 7, 0, 0, k7 + kReset + k12Blink + "hot" + kReset + k7, 3},
      {"percent star", "%*^x^", 7, 0, 0, k7 + kReset + k4Blink + "x" + kReset + k7, 1},
      {"star percent", "*%^x^", 7, 0, 0, k7 + kReset + k4Blink + "x" + kReset + k7, 1},
      {"every delimiter", "@a@^b^|c|{d{}e}~f~`g`", 7, 0, 0,
       k7 + kReset + "\x1b[1;36;40ma" + kReset + k7 + kReset + k12 + "b" + kReset + k7 + kReset + "\x1b[1;35;40mc" +
           kReset + k7 + kReset + "\x1b[1;33;40md" + kReset + k7 + kReset + "\x1b[1;37;40me" + kReset + k7 + kReset +
           "\x1b[1;34;40mf" + kReset + k7 + kReset + "\x1b[1;32;40mg" + kReset + k7,
       7},
      {"dark delimiters", "*@a@*}b}", 7, 0, 0,
       k7 + kReset + "\x1b[0;36;40ma" + kReset + k7 + kReset + "\x1b[0;37;40mb" + kReset + k7, 2},
      {"call background on every sequence", "^x^y", 7, 1, 0,
       "\x1b[0;37;44m" + kReset + "\x1b[1;31;44mx" + kReset + "\x1b[0;37;44my", 2},
      {"blinking call, dim colour", "a^b^c", 7, 0, 1,
       "\x1b[5;37;40ma" + kReset + k12 + "b" + kReset + "\x1b[5;37;40mc", 3},
      {"blinking call, bright colour", "a", 14, 0, 1, "\x1b[1;33;40m\x1b[5;33;40ma", 1},
      {"continue prompt", " Press <%}ENTER}> to Continue ", 12, 0, 0,
       k12 + " Press <" + kReset + "\x1b[1;37;40m\x1b[5;37;40mENTER" + kReset + k12 + "> to Continue ", 27},
      {"lone delimiter", "a^b", 7, 0, 0, k7 + "a^b", 3},
      {"third caret is lone", "^x^ ^", 7, 0, 0, k7 + kReset + k12 + "x" + kReset + k7 + " ^", 3},
      {"modifier before a lone delimiter", "x*^y", 7, 0, 0, k7 + "x*^y", 3},
      {"modifier before a closing delimiter", "^a*^", 7, 0, 0, k7 + kReset + k12 + "a*" + kReset + k7, 1},
      {"pair inside a pair", "@a^b^c@d", 7, 0, 0,
       k7 + kReset + "\x1b[1;36;40ma" + kReset + k12 + "b" + kReset + k7 + "c" + kReset + k7 + "d", 4},
      {"crossing pairs", "^a@b^c@", 7, 0, 0,
       k7 + kReset + k12 + "a" + kReset + "\x1b[1;36;40mb" + kReset + k7 + "c" + kReset + k7, 3},
      {"empty pair", "^^x", 7, 0, 0, k7 + kReset + k12 + kReset + k7 + "x", 1},
  };
  for (const MarkupCase& c : cases) {
    SCOPED_TRACE(c.name);
    session.cursorColumn = 0;
    DisplayText(std::string_view(c.text), c.foreground, c.background, c.blink, 0, 16, 1, 0, 0, 0);
    EXPECT_EQ(Sent(), "\x1b[16;1f" + c.coloured + kReset);
    EXPECT_EQ(session.cursorColumn, 1 + c.plainLength);
    EXPECT_EQ(session.cursorRow, 16);
  }
}

TEST_F(DisplayTextTest, PlainCopyWhenColoursOrAnsiAreOff) {
  session.ansiOn = 0;
  DisplayText(std::string_view("%^QUOTAR^ reports"), 7, 0, 0, 0, 16, 1, 0, 0, 0);
  EXPECT_EQ(Sent(), "\x1b[16;1fQUOTAR reports" + kReset);

  session.ansiDetected = 0;
  DisplayText(std::string_view("*^QUOTAR^ reports"), 7, 0, 0, 1, 16, 1, 0, 0, 0);
  EXPECT_EQ(Sent(), "QUOTAR reports\a");
}

TEST_F(DisplayTextTest, BellFollowsTheCallersCopyOnly) {
  DisplayText(std::string_view("hi"), 7, 0, 0, 1, 2, 3, 0, 0, 0);
  EXPECT_EQ(Sent(), "\x1b[2;3f" + k7 + "hi" + kReset + "\a");
  EXPECT_EQ(ScreenBellCount(), 0);
}

TEST_F(DisplayTextTest, LiteralNextWriteKeepsTheMarkupOnceAndIsCleared) {
  session.literalNextWrite = -1;
  DisplayText(std::string_view("^x^"), 7, 0, 0, 0, 1, 1, 0, 0, 0);
  EXPECT_EQ(Sent(), "\x1b[1;1f" + k7 + "^x^" + kReset);
  EXPECT_EQ(session.cursorColumn, 4);
  EXPECT_EQ(session.literalNextWrite, 0);

  DisplayText(std::string_view("^x^"), 7, 0, 0, 0, 1, 1, 0, 0, 0);
  EXPECT_EQ(Sent(), "\x1b[1;1f" + k7 + kReset + k12 + "x" + kReset + k7 + kReset);
}

TEST_F(DisplayTextTest, EmptyTextOnlyMovesTheCallersCursor) {
  DisplayText(std::string_view(), 0, 0, 0, 0, 9, 33, 0, 0, 0);
  EXPECT_EQ(Sent(), "\x1b[9;33f\x1b[0;30;40m" + kReset);
  EXPECT_EQ(session.cursorRow, 9);
  EXPECT_EQ(session.cursorColumn, 33);
}

struct PlaceCase {
  const char* name;
  int16_t startRow, startColumn;
  int16_t row, column, centre;
  std::string text;
  std::string position;  // the positioning sequence's numbers
  int16_t columnAfter;
};

TEST_F(DisplayTextTest, PositionIsClampedCentredAndAdvanced) {
  const std::string forty(40, 'x');
  const std::vector<PlaceCase> cases = {
      {"row past the text area", 5, 5, 30, 1, 0, "a", "23;1", 2},
      {"row and column 0 keep the position", 7, 75, 0, 0, 0, "abcdefgh", "7;75", 80},
      {"fresh position clamps to the top left", 0, 0, 0, 0, 0, "", "1;1", 1},
      {"column past the line", 3, 3, 3, 200, 0, "", "3;80", 80},
      {"centred 40", 1, 1, 1, 1, 1, forty, "1;20", 60},
      {"centred counts the plain copy", 1, 1, 1, 1, 1, "%^" + forty + "^", "1;20", 60},
      {"centred 79", 1, 1, 1, 1, 1, std::string(79, 'x'), "1;1", 80},
      {"centred 80", 1, 1, 1, 1, 1, std::string(80, 'x'), "1;1", 80},
      {"centred 81 keeps its column", 1, 1, 1, 5, 1, std::string(81, 'x'), "1;5", 80},
      {"centre 2 does not centre", 1, 1, 1, 5, 2, forty, "1;5", 45},
  };
  session.ansiOn = 0;
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    session.cursorRow = c.startRow;
    session.cursorColumn = c.startColumn;
    DisplayText(std::string_view(c.text), 7, 0, 0, 0, c.row, c.column, 0, c.centre, 0);
    EXPECT_EQ(Sent().substr(0, c.position.size() + 3), "\x1b[" + c.position + "f");
    EXPECT_EQ(session.cursorColumn, c.columnAfter);
  }
}

TEST_F(DisplayTextTest, CaseModeChangesTheCallersOwnText) {
  std::string text = "Mixed ^Case^ 9";
  DisplayText(text, 7, 0, 0, 0, 1, 1, 0, 0, 1);
  EXPECT_EQ(text, "MIXED ^CASE^ 9");
  EXPECT_EQ(Sent(), "\x1b[1;1f" + k7 + "MIXED " + kReset + k12 + "CASE" + kReset + k7 + " 9" + kReset);

  DisplayText(text, 7, 0, 0, 0, 1, 1, 0, 0, -1);
  EXPECT_EQ(text, "mixed ^case^ 9");
  DisplayText(text, 7, 0, 0, 0, 1, 1, 0, 0, 2);
  EXPECT_EQ(text, "mixed ^case^ 9");
}

TEST_F(DisplayTextTest, NewLineAfterTheText) {
  DisplayText(std::string_view("hi"), 7, 0, 0, 0, 4, 10, 1, 0, 0);
  EXPECT_EQ(Sent(), "\x1b[4;10f" + k7 + "hi" + kReset + "\r\n");
  EXPECT_EQ(session.cursorRow, 5);
  EXPECT_EQ(session.cursorColumn, 1);
}

TEST_F(DisplayTextTest, NothingGoesOutWithoutACallerOrAnOpenPort) {
  session.localMode = 1;
  DisplayText(std::string_view("local"), 7, 0, 0, 1, 1, 1, 1, 0, 0);
  EXPECT_EQ(Sent(), "");

  session.localMode = 0;
  SerialClose();
  DisplayText(std::string_view("closed"), 7, 0, 0, 1, 1, 1, 1, 0, 0);
  EXPECT_EQ(Sent(), "");
  EXPECT_EQ(session.cursorColumn, 1);
  EXPECT_EQ(session.cursorRow, 2);
}

TEST_F(DisplayTextTest, LocalScreenGetsTheSameColours) {
  DisplayText(std::string_view("^QUOTAR^ %*~blinks~"), 7, 1, 0, 0, 16, 3, 0, 0, 0);
  EXPECT_EQ(ScreenRow(16).substr(0, 22), "  QUOTAR blinks       ");
  EXPECT_EQ(ScreenGetCell(16, 3).attr, 0x1C);   // light red on blue
  EXPECT_EQ(ScreenGetCell(16, 9).attr, 0x17);   // back to light grey on blue
  EXPECT_EQ(ScreenGetCell(16, 10).attr, 0x91);  // blue on blue, blinking
  EXPECT_EQ(ScreenGetCell(16, 1).attr, 0x07);   // untouched before the column
  EXPECT_EQ(ScreenCurrentAttr(), 0x0F);         // plain console output in white on black afterwards
}

TEST_F(DisplayTextTest, LocalScreenGetsThePlainCopyWithoutAnsi) {
  session.ansiDetected = 0;
  session.localMode = 1;
  DisplayText(std::string_view("^hi^"), 7, 0, 0, 0, 5, 10, 0, 0, 0);
  EXPECT_EQ(ScreenRow(5).substr(8, 4), " hi ");
  EXPECT_EQ(ScreenCursorRow(), 5);
  EXPECT_EQ(ScreenCursorColumn(), 12);
}

TEST_F(DisplayTextTest, LocalScreenOffLeavesThePageAlone) {
  session.screenOn = 0;
  const uint64_t before = ScreenGeneration();
  DisplayText(std::string_view("hidden"), 7, 0, 0, 0, 5, 10, 0, 0, 0);
  EXPECT_EQ(ScreenGeneration(), before);
  EXPECT_EQ(Sent(), "\x1b[5;10f" + k7 + "hidden" + kReset);
}

struct StripCase {
  std::string text;
  int16_t start;
  std::string stripped;
};

TEST(StripColorModifiers, RemovesModifiersStandingBeforeADelimiter) {
  const std::vector<StripCase> cases = {
      {"*^a^ %@b@ %*~c~ *%`d`", 0, "^a^ @b@ ~c~ `d`"},
      {"5 * 3 % 2", 0, "5 * 3 % 2"},
      {"x*^y", 0, "x^y"},
      {"^a*^", 0, "^a^"},
      {"**^", 0, "*^"},
      {"%%*^", 0, "%^"},
      {"*^a^ *^b^", 4, "*^a^ ^b^"},
  };
  for (const StripCase& c : cases) {
    std::string text = c.text;
    StripColorModifiers(text, c.start);
    EXPECT_EQ(text, c.stripped) << c.text;
  }
}

class NewLinesTest : public OutputTest {};

struct NewLinesCase {
  int16_t startRow, count;
  std::string inputResult;
  int pairs;
  int16_t rowAfter;
};

TEST_F(NewLinesTest, ExtraLineEndPastTheLastRowUnlessALoneEnter) {
  const std::vector<NewLinesCase> cases = {
      {22, 3, "", 5, 23},
      {22, 3, "\r", 3, 23},
      {22, 3, "\r\n", 5, 23},
      {22, 3, "y", 5, 23},
      {5, 2, "", 2, 7},
      {23, 1, "", 2, 23},
  };
  for (const NewLinesCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "from row " << c.startRow << " count " << c.count);
    session.cursorRow = c.startRow;
    session.cursorColumn = 40;
    session.inputResult = c.inputResult;
    NewLines(c.count);
    std::string expected;
    for (int i = 0; i < c.pairs; ++i) expected += "\r\n";
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(session.cursorRow, c.rowAfter);
    EXPECT_EQ(session.cursorColumn, 1);
  }
}

TEST_F(NewLinesTest, CountBelowOneDoesNothing) {
  session.cursorRow = 5;
  session.cursorColumn = 40;
  for (int16_t count : {0, -3}) {
    NewLines(count);
    EXPECT_EQ(Sent(), "");
    EXPECT_EQ(session.cursorRow, 5);
    EXPECT_EQ(session.cursorColumn, 40);
  }
}

TEST_F(NewLinesTest, ScrollsTheLocalTextAreaOnItsLastRow) {
  session.localMode = 1;
  DisplayText(std::string_view("top"), 7, 0, 0, 0, 1, 1, 0, 0, 0);
  DisplayText(std::string_view("bottom"), 7, 0, 0, 0, 23, 1, 0, 0, 0);
  ScreenPutCell(24, 1, 'S', 0x70);
  NewLines(1);
  EXPECT_EQ(ScreenRow(22).substr(0, 6), "bottom");
  EXPECT_EQ(ScreenRow(23).substr(0, 6), "      ");
  EXPECT_EQ(ScreenRow(1).substr(0, 3), "   ");
  EXPECT_EQ(ScreenGetCell(24, 1).ch, 'S');
  EXPECT_EQ(session.cursorRow, 23);
}

class SendToCallerTest : public OutputTest {};

TEST_F(SendToCallerTest, SendsOnlyToAnOpenLineWithACaller) {
  SendToCaller("abc");
  EXPECT_EQ(Sent(), "abc");
  session.localMode = 1;
  SendToCaller("abc");
  EXPECT_EQ(Sent(), "");
}

TEST_F(SendToCallerTest, AHangUpSeenBySendEndsTheDoor) {
  CarrierWatchArm();
  SerialFakeHangUp();
  EXPECT_NE(ExitCodeOf([] { SendToCaller("lost"); }), -1);
}

}  // namespace
