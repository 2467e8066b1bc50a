#include "dropfiles/chain_txt.h"

#include <vector>

#include "line_family_fixture.h"

class ChainTxtTest : public LineFamilyTest {
 protected:
  // A 31-line CHAIN.TXT with the given lines replaced, CR LF and LF mixed and numbers
  // right-aligned with decimals, as one Linux board writes it.
  static std::string Chain(std::initializer_list<std::pair<int, std::string>> changes = {}) {
    std::vector<std::string> lines = {
        "",        "7",          "ZAPHOD",      "Zaphod Beeblebrox", "", "42", "M", "0",
        "01/15/93", "80",        "25",          "50",                "0", "0",  "1", "1",
        "    2700.00", "/bbs/gfiles/", "/bbs/data/", "/bbs/log", "38400", "1", "Heart of Gold",
        "Jane Sysop", "   45296.00", "     600.00", "120", "3", "4500", "31", "8N1", "38400"};
    for (const auto& [n, text] : changes) lines[n] = text;
    std::string bytes;
    for (size_t n = 1; n < lines.size(); ++n) bytes += lines[n] + (n % 2 ? "\r\n" : "\n");
    return bytes;
  }
  static void ReadChain(const std::string& bytes) {
    DoorTest::WriteFile("chain.txt", bytes);
    session.dropFilePath = "CHAIN.TXT";
    ReadChainTxt();
  }
};

TEST_F(ChainTxtTest, ReadsARemoteCaller) {
  ReadChain(Chain());
  EXPECT_EQ(session.dropFileKind, kKindChainTxt);
  EXPECT_EQ(session.userRecordNumber, 7);
  EXPECT_EQ(session.userAlias, "ZAPHOD");
  EXPECT_EQ(session.userName, "Zaphod Beeblebrox");
  EXPECT_EQ(session.lastCallDate, "01/15/93");  // as read
  EXPECT_EQ(session.pageLength, 25);
  EXPECT_EQ(session.securityLevel, 50);
  EXPECT_EQ(session.ansiOn, -1);
  EXPECT_EQ(session.minutesLeft, 45);  // "    2700.00" seconds
  EXPECT_EQ(session.baudText, "38400");
  EXPECT_EQ(session.comPort, 1);
  EXPECT_EQ(session.dropBbsName, "Heart of Gold");
  EXPECT_EQ(session.minutesUsed, 10);
  EXPECT_EQ(session.totalUploadK, 120);
  EXPECT_EQ(session.uploads, 3);
  EXPECT_EQ(session.totalDownloadK, 4500);
  EXPECT_EQ(session.downloads, 31);
  EXPECT_EQ(session.screenOn, -1);
  EXPECT_EQ(session.nodeNumber, 1);
  EXPECT_EQ(session.callStartText, "12:34");
  EXPECT_EQ(session.timesOn, 1);
}

TEST_F(ChainTxtTest, LocalCallerAtTheKeyboard) {
  ReadChain(Chain({{20, "KB"}, {21, "0"}}));
  EXPECT_EQ(session.baudText, "LOCAL");
  EXPECT_EQ(session.comPort, 0);
}

// Seconds become whole minutes, truncated toward zero; numbers beyond their field are clamped.
TEST_F(ChainTxtTest, SecondsAndOversizedNumbers) {
  struct Case {
    const char* seconds;
    int minutes;
  } cases[] = {{"3599", 59}, {"3600", 60}, {"  -61.00", -1}, {"", 0}, {"9999999999", 32767}};
  for (const Case& c : cases) {
    session = DoorSession{};
    ReadChain(Chain({{16, c.seconds}}));
    EXPECT_EQ(session.minutesLeft, c.minutes) << c.seconds;
  }
  ReadChain(Chain({{10, "32768"}, {11, "99999999999"}}));
  EXPECT_EQ(session.pageLength, 32767);
  EXPECT_EQ(session.securityLevel, 2147483647);
}

// Line 14 sets ANSI on when it holds a 1 anywhere, and otherwise leaves it alone.
TEST_F(ChainTxtTest, AnsiLineOnlySetsIt) {
  struct Case {
    const char* line;
    int16_t before, after;
  } cases[] = {{"1", 0, -1}, {"10", 0, -1}, {"0", 0, 0}, {"0", -1, -1}, {"", -1, -1}};
  for (const Case& c : cases) {
    session = DoorSession{};
    session.ansiOn = c.before;
    ReadChain(Chain({{14, c.line}}));
    EXPECT_EQ(session.ansiOn, c.after) << c.line;
  }
}

TEST_F(ChainTxtTest, ShortFileLeavesTheRestEmpty) {
  ReadChain("12\nWHO\n");
  EXPECT_EQ(session.userRecordNumber, 12);
  EXPECT_EQ(session.userName, "");
  EXPECT_EQ(session.minutesLeft, 0);
  EXPECT_EQ(session.baudText, "");
}
