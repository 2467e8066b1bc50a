/*
 * Checks how a CHAIN.TXT drop file becomes the caller and sysop fields of the session. A test
 * builds the file's bytes with Chain, changing only the lines it is about, and ReadChain puts them
 * on disk and runs the reader over them. The expectations then look at the shared session, so a
 * test that reads in a loop starts each pass with a new one.
 */
#include "dropfiles/chain_txt.h"

#include <vector>

#include "line_family_fixture.h"

class ChainTxtTest : public LineFamilyTest {
 protected:
  // A 31-line CHAIN.TXT with the given lines replaced, CR LF and LF mixed and numbers
  // right-aligned with decimals, as one Linux board writes it.
  static std::string Chain(std::initializer_list<std::pair<int, std::string>> changes = {}) {
    std::vector<std::string> lines = {"",
                                      "7",
                                      "ZAPHOD",
                                      "Zaphod Beeblebrox",
                                      "",
                                      "42",
                                      "M",
                                      "0",
                                      "01/15/93",
                                      "80",
                                      "25",
                                      "50",
                                      "0",
                                      "0",
                                      "1",
                                      "1",
                                      "    2700.00",
                                      "/bbs/gfiles/",
                                      "/bbs/data/",
                                      "/bbs/log",
                                      "38400",
                                      "1",
                                      "Heart of Gold",
                                      "Jane Sysop",
                                      "   45296.00",
                                      "     600.00",
                                      "120",
                                      "3",
                                      "4500",
                                      "31",
                                      "8N1",
                                      "38400"};
    // Keys must lie within 1 to 31: nothing checks the index, and a change to 0 would never reach
    // the file.
    for (const auto& [n, text] : changes) lines[n] = text;
    std::string bytes;
    // Odd lines end in CR LF and even ones in LF, so one read covers both line ends.
    for (size_t n = 1; n < lines.size(); ++n) bytes += lines[n] + (n % 2 ? "\r\n" : "\n");
    return bytes;
  }
  void ReadChain(const std::string& bytes) {
    // Written in lower case but read in upper case, so the reader has to find the file whatever
    // the case of its name.
    DoorTest::WriteFile("chain.txt", bytes);
    ReadChainTxt("CHAIN.TXT", session);
  }
};

TEST_F(ChainTxtTest, ReadsARemoteCaller) {
  ReadChain(Chain());
  EXPECT_EQ(session.caller.userRecordNumber, 7);
  EXPECT_EQ(session.caller.userAlias, "ZAPHOD");
  EXPECT_EQ(session.caller.userName, "Zaphod Beeblebrox");
  EXPECT_EQ(session.caller.lastCallDate, "01/15/93");  // as read
  EXPECT_EQ(session.caller.pageLength, 25);
  EXPECT_EQ(session.caller.securityLevel, 50);
  EXPECT_TRUE(session.caller.ansiOn);
  EXPECT_EQ(session.caller.minutesLeft, 45);  // "    2700.00" seconds
  EXPECT_EQ(session.caller.baudText, "38400");
  EXPECT_EQ(session.caller.comPort, 1);
  EXPECT_EQ(session.caller.dropBbsName, "Heart of Gold");
  EXPECT_EQ(session.caller.minutesUsed, 10);
  EXPECT_EQ(session.caller.totalUploadK, 120);
  EXPECT_EQ(session.caller.uploads, 3);
  EXPECT_EQ(session.caller.totalDownloadK, 4500);
  EXPECT_EQ(session.caller.downloads, 31);
  EXPECT_TRUE(session.sysop.screenOn);
  EXPECT_EQ(session.caller.nodeNumber, 1);
  EXPECT_EQ(session.caller.callStartText, "12:34");
  EXPECT_EQ(session.caller.timesOn, 1);
}

TEST_F(ChainTxtTest, LocalCallerAtTheKeyboard) {
  ReadChain(Chain({{20, "KB"}, {21, "0"}}));
  EXPECT_EQ(session.caller.baudText, "LOCAL");
  EXPECT_EQ(session.caller.comPort, 0);
}

// Seconds become whole minutes, truncated toward zero; numbers beyond their field are clamped.
TEST_F(ChainTxtTest, SecondsAndOversizedNumbers) {
  struct Case {
    const char* seconds;
    // 3599 / 60 drops its remainder to give 59, and -61 gives -1 where rounding down would give
    // -2. 9999999999 seconds exceeds 32 bits and its minutes exceed 16, so it ends at 32767.
    int minutes;
  } cases[] = {{"3599", 59}, {"3600", 60}, {"  -61.00", -1}, {"", 0}, {"9999999999", 32767}};
  for (const Case& c : cases) {
    session = Session{};
    ReadChain(Chain({{16, c.seconds}}));
    EXPECT_EQ(session.caller.minutesLeft, c.minutes) << c.seconds;
  }
  // 32768 is one past the 16-bit page length; the security level holds 32 bits and so needs a
  // larger number to reach its limit.
  ReadChain(Chain({{10, "32768"}, {11, "99999999999"}}));
  EXPECT_EQ(session.caller.pageLength, 32767);
  EXPECT_EQ(session.caller.securityLevel, 2147483647);
}

// Line 14 sets ANSI on when it holds a 1 anywhere, and otherwise leaves it alone.
TEST_F(ChainTxtTest, AnsiLineOnlySetsIt) {
  struct Case {
    const char* line;
    // The "0" and empty lines with before true tell leaving the flag alone from clearing it.
    bool before, after;
  } cases[] = {{"1", false, true}, {"10", false, true}, {"0", false, false}, {"0", true, true}, {"", true, true}};
  for (const Case& c : cases) {
    session = Session{};
    session.caller.ansiOn = c.before;
    ReadChain(Chain({{14, c.line}}));
    EXPECT_EQ(session.caller.ansiOn, c.after) << c.line;
  }
}

TEST_F(ChainTxtTest, ShortFileLeavesTheRestEmpty) {
  ReadChain("12\nWHO\n");
  EXPECT_EQ(session.caller.userRecordNumber, 12);
  EXPECT_EQ(session.caller.userName, "");
  EXPECT_EQ(session.caller.minutesLeft, 0);
  EXPECT_EQ(session.caller.baudText, "");
}
