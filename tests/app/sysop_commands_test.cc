/*
 * Runs the sysop commands inside the test process and checks their exit code, their exact output
 * and the bytes they leave in the door's files. A test lays out a limit file, a ledger and a lock
 * file in the current scratch folder, passes the command's words through Run to RunSysopCommand,
 * and then reads the files back. Where a command must not write, a snapshot from Folder taken
 * before the run is compared with one taken after it. The current folder, the file fake and the
 * locale variables belong to the whole process, so a test that changes one has to put it back or
 * leave it to the teardown.
 */
#include "app/sysop_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/ledger.h"
#include "door_fixture.h"
#include "doubles/fake_files.h"

namespace {

// The fixture's clock stands at 01-31-1993.
constexpr char kToday[] = "01-31-1993";
constexpr char kYesterday[] = "01-30-1993";

std::string LimitFileOf(const std::string& limit, const std::string& date) {
  return limit + "\r\n\"" + date + "\"\r\n";
}
// The name goes between the quotes as it is. One that holds a double quote has to pass through
// LedgerName first, or the quote would end the item early.
std::string Record(const std::string& name, int count, const std::string& date = kToday) {
  return "\"" + name + "\",\"" + date + "\"," + std::to_string(count) + "\r\n";
}
// The leading 3 has to match the number of records. Under the default limit of 3, JANE CALLER has
// used up the day and Ann Lee has not, while Nobody with a count of 0 is no caller; many expected
// texts below rest on these counts.
const std::string kLedger = "3\r\n" + Record("Nobody", 0) + Record("JANE CALLER", 3) + Record("Ann Lee", 1);

// In the tests, code is -1 when the words are no sysop command, 0 when the command did its work or
// had nothing to do, 1 when it was refused or failed, and 2 when the words themselves were wrong.
struct Result {
  int code = 0;
  std::string out, err;
};

class SysopCommandsTest : public DoorTest {
 protected:
  // The fake's state outlives a single test, so a recording or a write failure still armed is
  // cleared here, before the base class tears down and the next test starts.
  void TearDown() override {
    FileFakeReset();
    DoorTest::TearDown();
  }

  // The lock wait defaults to 0, so a test that meets a held lock gets its answer at once instead
  // of stalling.
  static Result Run(std::vector<std::string_view> words, bool utf8 = true, int64_t lockWaitMs = 0) {
    char* outText = nullptr;
    char* errText = nullptr;
    size_t outSize = 0, errSize = 0;
    SysopTerminal terminal;
    terminal.out = open_memstream(&outText, &outSize);
    terminal.err = open_memstream(&errText, &errSize);
    terminal.utf8 = utf8;
    Result result;
    result.code = RunSysopCommand(words, terminal, lockWaitMs);
    // A memory stream sets its buffer pointer and size on a flush or close, so both are closed
    // before the texts are read. The texts are taken by size, which keeps zero bytes, and the
    // buffers are the caller's to free.
    std::fclose(terminal.out);
    std::fclose(terminal.err);
    result.out.assign(outText, outSize);
    result.err.assign(errText, errSize);
    std::free(outText);
    std::free(errText);
    return result;
  }

  // Every file of the scratch folder with its bytes: what "nothing written" compares.
  static std::map<std::string, std::string> Folder() {
    // The map sorts by path, so two snapshots compare equal whatever order the directory walk
    // gives. Paths start at the current folder, so both have to be taken from the same one.
    // Folders themselves are not entries: a new empty folder would not show.
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
      if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path().string());
    return files;
  }

  // Writes into the current folder. The lock file is there from the start, so a command that takes
  // the lock adds no file to a later snapshot. The date goes into the limit file alone; the
  // ledger's records keep the dates they were built with.
  static void SetUpDoorFolder(const std::string& limit = "3", const std::string& date = kToday,
                              const std::string& ledger = kLedger) {
    WriteFile("quotar.sys", LimitFileOf(limit, date));
    WriteFile("quotar.dat", ledger);
    WriteFile("quotar.lck", "");
  }
};

TEST_F(SysopCommandsTest, TheBoardsCommandLinesAreNoSysopCommand) {
  const std::vector<std::vector<std::string_view>> lines = {
      {},
      {"QUOTAR.CFG"},
      {"LOCAL"},
      {"local"},
      {"/etc/quotar/node1.cfg", "/3"},
      {"node1.cfg", "/%IRQ%"},
      {"node1.cfg", "--help"},  // the board's own words after the configuration path
      {"-x"},
      {"/N"}};
  // The first word decides: "--help" behind a configuration path is left to the door, and so is
  // "-x" with its single dash, while an unknown word with two dashes is a usage fault in a later
  // test.
  for (const auto& words : lines) {
    const Result result = Run(words);
    EXPECT_EQ(result.code, -1) << (words.empty() ? "(none)" : words.front());
    EXPECT_EQ(result.out + result.err, "");
  }
  // Not even a lock file may appear, since the door's normal start has yet to deal with these
  // words.
  EXPECT_TRUE(Folder().empty());
}

TEST_F(SysopCommandsTest, HelpAndVersionPrintOnStandardOutputAndTouchNothing) {
  FileFakeRecordCalls();
  // Help wins over whatever else is on the line, before or after it: the unknown option is not
  // reported and the folder /nowhere is not entered. Only the first list spells out its type; the
  // loop's element type is deduced from it and the bare braces convert to it.
  for (std::vector<std::string_view> words : {std::vector<std::string_view>{"--help"},
                                              {"-h"},
                                              {"--ledger", "--help"},
                                              {"--bogus", "-h"},
                                              {"--dir", "/nowhere", "--help"}}) {
    const Result help = Run(words);
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("Quotar! 3.20: ")) << help.out;
    // The forms, the settings, the files and the manual are all there.
    for (const char* part : {"quotar CONFIG-FILE [/N | /%IRQ%]",
                             "quotar LOCAL",
                             "--ledger",
                             "--reset NAME",
                             "--limit N",
                             "--monitor",
                             "DOOR_COM1",
                             "DOOR_COMn_TELNET",
                             "DOOR_CHARSET",
                             "DOOR_CONSOLE",
                             "DOOR_MONITOR ",
                             "DOOR_MONITOR_DIR",
                             "PCBDRIVE",
                             "PCBDIR",
                             "IRQ",
                             "PCBDAT",
                             "quotar.sys",
                             "quotar.dat",
                             "day.lim",
                             "quotar.lck",
                             "LINTEL.ERR",
                             "man quotar"})
      EXPECT_NE(help.out.find(part), std::string::npos) << part;
  }
  // The "x" after --limit is no number, yet --version answers with code 0, so the limit's text is
  // not judged before the version is printed.
  for (std::vector<std::string_view> words :
       {std::vector<std::string_view>{"--version"}, {"--limit", "x", "--version"}}) {
    const Result version = Run(words);
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, "quotar (Quotar!) 3.20\n");
    EXPECT_EQ(version.err, "");
  }
  EXPECT_TRUE(Folder().empty());
  // Besides the folder's end state, the fake must have recorded no call since the start of the
  // test.
  EXPECT_TRUE(FileFakeTakeCalls().empty());
}

TEST_F(SysopCommandsTest, UsageFaultsGiveOneLineAndTheUsageOnStandardErrorAndTouchNothing) {
  SetUpDoorFolder();
  const auto before = Folder();
  struct Case {
    std::vector<std::string_view> words;
    const char* line;
  };
  // A missing value is a usage fault, and "--reset=" with nothing behind the sign counts as
  // missing. An empty word after --limit is different: it is a value, refused with code 1 in
  // RefusalsSayWhyAndWriteNothing.
  const Case cases[] = {
      {{"--bogus"}, "quotar: unknown option --bogus\n"},
      {{"--ledger", "--frobnicate=3"}, "quotar: unknown option --frobnicate=3\n"},
      {{"--\x1b[2J"}, "quotar: unknown option --\\x1B[2J\n"},  // the sysop's terminal is not driven by a typo
      {{"--"}, "quotar: unknown option --\n"},
      {{"--reset"}, "quotar: --reset needs a caller's name\n"},
      {{"--reset="}, "quotar: --reset needs a caller's name\n"},
      {{"--limit"}, "quotar: --limit needs a number\n"},
      {{"--ledger", "--dir"}, "quotar: --dir needs a folder\n"},
      {{"--dir", "."}, "quotar: no command: --ledger, --reset NAME or --limit N\n"},
      {{"--ledger", "--limit", "3"}, "quotar: one command at a time: --ledger, --reset or --limit\n"},
      {{"--reset", "JANE", "CALLER"}, "quotar: unexpected word \"CALLER\" (a name with blanks goes in quotes)\n"},
      {{"--ledger", "--dir", "a", "--dir", "b"}, "quotar: --dir given twice\n"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.words);
    EXPECT_EQ(result.code, 2) << c.line;
    EXPECT_EQ(result.out, "");
    // If there is no line end at all, find gives npos and adding 1 wraps to 0. The first line is
    // then empty and the comparison fails, where a substr from a huge position would throw.
    const size_t firstLineEnd = result.err.find('\n') + 1;
    EXPECT_EQ(result.err.substr(0, firstLineEnd), c.line);
    EXPECT_TRUE(result.err.substr(firstLineEnd).starts_with("Usage: quotar CONFIG-FILE")) << result.err;
  }
  EXPECT_EQ(Folder(), before);
}

TEST_F(SysopCommandsTest, LedgerShowsTheLimitTheDateAndTheCallersMarkedAtTheLimit) {
  SetUpDoorFolder("3", kToday, kLedger);
  const Result result = Run({"--ledger"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // Three records give two callers, as the placeholder is left out. JANE CALLER's 3 visits reach
  // the limit of 3; Ann Lee's single visit does not.
  EXPECT_EQ(result.out,
            "Daily limit: 3 (a caller passes 3 times a day)\n"
            "Ledger of 01-31-1993 (today)\n"
            " Visits  Caller\n"
            "      3  JANE CALLER  (at the limit)\n"
            "      1  Ann Lee\n"
            "2 callers, 1 at the limit\n");
  // A limit below one still lets a new caller pass once; above a whole number, up to the next.
  WriteFile("quotar.sys", LimitFileOf("0", kToday));
  EXPECT_TRUE(Run({"--ledger"}).out.starts_with("Daily limit: 0 (a caller passes 1 time a day)\n"));
  WriteFile("quotar.sys", LimitFileOf("2.5", kToday));
  const Result fractional = Run({"--ledger"});
  // Under 2.5, counts of 1 and 2 are still below the limit, so a third visit passes; the count of
  // 3 then holds the caller back. That is why the text says 3 times and JANE CALLER is marked.
  EXPECT_TRUE(fractional.out.starts_with("Daily limit: 2.5 (a caller passes 3 times a day)\n")) << fractional.out;
  EXPECT_NE(fractional.out.find("3  JANE CALLER  (at the limit)"), std::string::npos);
  EXPECT_NE(fractional.out.find("1  Ann Lee\n"), std::string::npos);
}

// Only callers are listed and counted: the reset's placeholder is none, though a caller named
// Nobody who passed (and so counted it up) or came later is one. A name stored with a blank at
// an end (WWIV's one-word name from DORINFO1.DEF) is listed in quotes, and --reset without the
// blank is told that name, quoted.
TEST_F(SysopCommandsTest, LedgerListsCallersOnlyAndShowsTheirBlanks) {
  struct Case {
    std::string ledger;
    const char* listed;
  } cases[] = {
      {"1\r\n" + Record("Nobody", 0), " Visits  Caller\n0 callers, 0 at the limit\n"},
      {"2\r\n" + Record("Nobody", 1) + Record("SYSOP ", 3),
       " Visits  Caller\n      1  Nobody\n      3  \"SYSOP \"  (at the limit)\n2 callers, 1 at the limit\n"},
      {"3\r\n" + Record("Nobody", 0) + Record(" Ann", 1) + Record("Nobody", 2),
       " Visits  Caller\n      1  \" Ann\"\n      2  Nobody\n2 callers, 0 at the limit\n"},
  };
  // The table keeps the file's order and does not sort by visits: Nobody with 1 comes before
  // "SYSOP " with 3. Comparing from the heading on leaves out the limit and date lines, which
  // other tests cover.
  for (const Case& c : cases) {
    SetUpDoorFolder("3", kToday, c.ledger);
    const Result result = Run({"--ledger"});
    EXPECT_EQ(result.code, 0) << result.err;
    const size_t table = result.out.find(" Visits");
    ASSERT_NE(table, std::string::npos) << result.out;
    EXPECT_EQ(result.out.substr(table), c.listed);
  }
  SetUpDoorFolder("3", kToday, "2\r\n" + Record("Nobody", 0) + Record("SYSOP ", 3));
  const auto before = Folder();
  const Result reset = Run({"--reset", "SYSOP"});
  EXPECT_EQ(reset.code, 1);
  EXPECT_EQ(reset.err,
            "quotar: no caller \"SYSOP\" in the ledger of 01-31-1993 (names are told apart by case and blanks; the "
            "ledger has \"SYSOP \"); nothing written\n");
  EXPECT_EQ(Folder(), before);
  // With the trailing blank the name matches exactly, so the same reset that was refused above now
  // succeeds.
  EXPECT_EQ(Run({"--reset", "SYSOP "}).code, 0);
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + Record("Nobody", 0) + Record("SYSOP ", 0));
}

TEST_F(SysopCommandsTest, AnotherDaysLedgerShowsItsOwnCountsLabelledAndHoldsNobodyBack) {
  SetUpDoorFolder("3", kYesterday, "2\r\n" + Record("Nobody", 0, kYesterday) + Record("JANE CALLER", 3, kYesterday));
  const Result result = Run({"--ledger"});
  EXPECT_EQ(result.code, 0) << result.err;
  // JANE CALLER stands at 3 under a limit of 3 and still gets no mark, because another day's
  // counts hold nobody back. The last line drops its count of callers at the limit for the same
  // reason.
  EXPECT_EQ(result.out,
            "Daily limit: 3 (a caller passes 3 times a day)\n"
            "Ledger of 01-30-1993, not today (01-31-1993)\n"
            "The door's next run starts a new day, in which every caller has all of its visits.\n"
            " Visits  Caller\n"
            "      3  JANE CALLER\n"
            "1 caller\n");
  // A folder set up from the samples: the limit file alone, of another day.
  std::filesystem::remove("quotar.dat");
  // A missing ledger is normal while the limit file has another day's date, because the door's
  // next run makes it; hence code 0 here and code 1 once the date is today's.
  const Result fresh = Run({"--ledger"});
  EXPECT_EQ(fresh.code, 0);
  EXPECT_NE(fresh.out.find("No ledger yet (quotar.dat): the door's next run makes it.\n"), std::string::npos);
  // Dated today without a ledger, the door cannot count: that is the sysop's to mend.
  WriteFile("quotar.sys", LimitFileOf("3", kToday));
  const Result broken = Run({"--ledger"});
  EXPECT_EQ(broken.code, 1);
  EXPECT_NE(broken.err.find("no quotar.dat (the ledger) in the current folder, though quotar.sys dates it today"),
            std::string::npos)
      << broken.err;
}

TEST_F(SysopCommandsTest, NamesReachTheTerminalOnlyAsGlyphsOrEscapes) {
  struct Case {
    std::string cp437;
    const char* utf8;
    const char* ascii;
  };
  // Names are code page 437 bytes, so 0x82 is an accented e. On a UTF-8 terminal control bytes
  // become that page's glyphs; elsewhere they become hex escapes, and a real backslash is doubled
  // there so that it cannot be taken for the start of one. The explicit length keeps the zero byte
  // in the name, and the split literal stops the hex escape from taking in the c.
  const Case cases[] = {
      {"JANE CALLER", "JANE CALLER", "JANE CALLER"},
      {"Jos\x82", "Jos\u00e9", "Jos\\x82"},
      {std::string("A\x1b[2J\x07\r\n\x01\x7f", 10), "A\u2190[2J\u2022\u266a\u25d9\u263a\u2302",
       "A\\x1B[2J\\x07\\x0D\\x0A\\x01\\x7F"},
      {std::string("N\0L", 3), "N\u2400L", "N\\x00L"},
      {"back\\slash \x9b"
       "c",
       "back\\slash \u00a2c", "back\\\\slash \\x9Bc"},  // 155 is CSI on a C1 terminal
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownName(c.cp437, true), c.utf8);
    EXPECT_EQ(ShownName(c.cp437, false), c.ascii);
  }
  // Through the table: the stored escapes are undone first, and no control byte but the line
  // ends goes out.
  const std::string nasty = std::string("EVIL\x1b]0;x\x07\"\r\n\x1a\x7f\x9b", 15);
  // The escaping has to be reversible: the ledger stores the name in a form that cannot break the
  // record, and the table must show the name the caller really has.
  EXPECT_EQ(CallerNameFromLedger(LedgerName(nasty)), nasty);
  SetUpDoorFolder("3", kToday, "2\r\n" + Record("Nobody", 0) + Record(LedgerName(nasty), 1));
  for (bool utf8 : {true, false}) {
    const Result result = Run({"--ledger"}, utf8);
    EXPECT_EQ(result.code, 0);
    for (char c : result.out) {
      // A plain char may be signed, in which case bytes from 0x80 up would be negative and fail
      // the range check. Those bytes are allowed on a UTF-8 terminal, as parts of longer
      // sequences, and forbidden on any other.
      const auto byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7f && (utf8 || byte < 0x80))) << int(byte);
    }
    EXPECT_NE(result.out.find(ShownName(nasty, utf8)), std::string::npos);
  }
}

// After a reset the door itself lets the caller pass: a count of 0 under a limit above 0, no
// record under a limit of 0 or below (where any record holds its caller back).
TEST_F(SysopCommandsTest, ResetGivesTheVisitsBackSoTheDoorAdmitsTheCaller) {
  struct Case {
    const char* limit;
    std::string ledgerAfter;
    const char* said;
    Verdict verdict;
  };
  // Under the limit of 3 the record stays and its count goes from 3 to 0. Under 0 the record is
  // removed, so the count line falls from 3 to 2 and the door meets the caller as a new one.
  const Case cases[] = {
      {"3", "3\r\n" + Record("Nobody", 0) + Record("JANE CALLER", 0) + Record("Ann Lee", 1),
       "\"JANE CALLER\": 3 visits of today given back (a caller passes 3 times a day)\n", Verdict::KnownCaller},
      {"0", "2\r\n" + Record("Nobody", 0) + Record("Ann Lee", 1),
       "\"JANE CALLER\": the record is gone, so the caller passes once more today (under a limit of 0 only a caller "
       "without a record passes)\n",
       Verdict::NewCaller},
  };
  for (const Case& c : cases) {
    SetUpDoorFolder(c.limit, kToday, kLedger);
    const Result result = Run({"--reset", "JANE CALLER"});
    EXPECT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, c.said);
    EXPECT_EQ(ReadFile("quotar.dat"), c.ledgerAfter);
    EXPECT_EQ(ReadFile("quotar.sys"), LimitFileOf(c.limit, kToday));
    // The door's own decision is run on the files the command left. It follows the file
    // comparisons because it records the visit in the same ledger.
    EXPECT_EQ(DecideAndRecord(
                  "JANE CALLER", [] {}, 0)
                  .verdict,
              c.verdict)
        << c.limit;
  }
}

TEST_F(SysopCommandsTest, ResetFindsTheNameAsTheTableShowedIt) {
  // A name with a control byte, copied from the table's UTF-8, and every duplicate record of it.
  SetUpDoorFolder("2", kToday, "3\r\n" + Record("Nobody", 0) + Record("ZED\x01", 2) + Record("ZED\x01", 1));
  // The typed smiling face is the glyph of byte 1, so the command has to turn it back into that
  // byte to find the name. Both records are cleared, and their counts are added up in the answer:
  // 2 + 1 = 3.
  const Result result = Run({"--reset", "ZED\u263a"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "\"ZED\u263a\": 3 visits of today given back (a caller passes 2 times a day)\n");
  EXPECT_EQ(ReadFile("quotar.dat"), "3\r\n" + Record("Nobody", 0) + Record("ZED\x01", 0) + Record("ZED\x01", 0));
  // Nothing to give back: nothing written.
  const auto before = Folder();
  // The raw byte finds the same caller as the glyph did. Having nothing to give back is a success
  // with code 0, not a refusal.
  const Result again = Run({"--reset", "ZED\x01"});
  EXPECT_EQ(again.code, 0);
  EXPECT_EQ(again.out, "\"ZED\u263a\" has no visits today to give back; nothing written\n");
  EXPECT_EQ(Folder(), before);
  // Of another day nobody needs one: the door's next run starts the day afresh.
  SetUpDoorFolder("3", kYesterday, "2\r\n" + Record("Nobody", 0, kYesterday) + Record("JANE CALLER", 3, kYesterday));
  const auto stale = Folder();
  const Result old = Run({"--reset", "JANE CALLER"});
  EXPECT_EQ(old.code, 0);
  EXPECT_EQ(old.out,
            "\"JANE CALLER\": the ledger is of 01-30-1993, not today (01-31-1993): the door's next run starts a new "
            "day with all of the caller's visits; nothing written\n");
  EXPECT_EQ(Folder(), stale);
}

TEST_F(SysopCommandsTest, RefusalsSayWhyAndWriteNothing) {
  SetUpDoorFolder();
  std::filesystem::create_directory("empty");
  std::filesystem::create_directory("board");
  WriteFile("board/quotar.dat", kLedger);  // a ledger without its limit file is no door folder
  const auto before = Folder();
  struct Case {
    std::vector<std::string_view> words;
    const char* said;
  };
  // The ledger's own spelling is offered when a name differs in case or blanks alone; "NOBODY
  // ELSE" resembles no record and gets no such hint.
  const Case cases[] = {
      {{"--reset", "jane caller"},
       "quotar: no caller \"jane caller\" in the ledger of 01-31-1993 (names are told apart by case and blanks; the "
       "ledger has \"JANE CALLER\"); nothing written\n"},
      {{"--reset", "NOBODY ELSE"}, "quotar: no caller \"NOBODY ELSE\" in the ledger of 01-31-1993; nothing written\n"},
      {{"--ledger", "--dir", "missing"},
       "quotar: cannot enter the folder \"missing\": No such file or directory; nothing written\n"},
      {{"--reset", "Ann Lee", "--dir", "empty"},
       "quotar: no quotar.sys (the limit file) in \"empty\": not the door's folder, or the door is not set up there; "
       "nothing written\n"},
      {{"--limit=4", "--dir=board"},
       "quotar: no quotar.sys (the limit file) in \"board\": not the door's folder, or the door is not set up there; "
       "nothing written\n"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.words);
    EXPECT_EQ(result.code, 1) << c.said;
    EXPECT_EQ(result.err, c.said);
    EXPECT_EQ(result.out, "");
  }
  // Exponents, hex, the words for infinity and not-a-number, blanks, doubled signs, a decimal
  // comma and a lone point are all refused. The last text is too large for single precision and is
  // refused here as well, not by the check for exactness.
  for (const char* limit : {"3x", "", "three", "1e3", "inf", "nan", "- 3", "+-3", " 3", "0x10", ".", "3,5",
                            "400000000000000000000000000000000000000"}) {
    const Result result = Run({"--limit", limit});
    EXPECT_EQ(result.code, 1) << limit;
    EXPECT_TRUE(result.err.starts_with("quotar: not a daily limit: \"")) << result.err;
  }
  EXPECT_EQ(Folder(), before);  // not even a lock file in the folders that are not the door's
  // A command that entered a folder and then refused must still have come back to where it
  // started.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir_));
}

TEST_F(SysopCommandsTest, CommandsWaitForTheNodesLockAndGiveUpAtItsBound) {
  SetUpDoorFolder();
  const auto before = Folder();
  // A node in the middle of its run: a lock of another open file, which the command's own
  // lock conflicts with as another process's would.
  const int fd = open(kLedgerLockFile, O_RDWR);
  // The empty braces matter: a lock request of this kind needs a process id of 0, and a start and
  // length of 0 cover the whole file.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &whole), 0);
  // Showing the ledger also needs the lock, although it writes nothing, so it is refused like the
  // two commands that write.
  for (std::vector<std::string_view> words :
       {std::vector<std::string_view>{"--ledger"}, {"--reset", "JANE CALLER"}, {"--limit", "5"}}) {
    const Result result = Run(words, true, 0);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err,
              "quotar: the ledger is busy: a node held its lock for the whole wait; try again; nothing written\n");
    EXPECT_EQ(result.out, "");
  }
  // This lock belongs to the open file, so closing the descriptor releases it. The final command
  // then succeeds in the same folder, which shows that the lock alone had stopped the others.
  close(fd);
  EXPECT_EQ(Folder(), before);
  EXPECT_EQ(Run({"--limit", "5"}).code, 0);
}

TEST_F(SysopCommandsTest, LimitSetsTheNumberAndKeepsTheLedgersDate) {
  struct Case {
    const char* typed;
    const char* written;
    const char* said;
  };
  // The written form is the number's shortest one, not the typed one: "+2.5", "0." and "007"
  // become 2.5, 0 and 7. The folder is laid out anew for each row, so that each starts from a
  // limit of 3.
  const Case cases[] = {
      {"5", "5", "Daily limit: 3 -> 5 (a caller passes 5 times a day)\n"},
      {"+2.5", "2.5", "Daily limit: 3 -> 2.5 (a caller passes 3 times a day)\n"},
      {"-1", "-1", "Daily limit: 3 -> -1 (a caller passes 1 time a day)\n"},
      {"0.", "0", "Daily limit: 3 -> 0 (a caller passes 1 time a day)\n"},
      {"007", "7", "Daily limit: 3 -> 7 (a caller passes 7 times a day)\n"},
  };
  // The date tells the door whether the ledger's counts are today's. Were today's date written
  // over yesterday's, the door would take old counts for new ones, so the command must keep the
  // date with either one.
  for (const char* date : {kToday, kYesterday}) {
    for (const Case& c : cases) {
      SetUpDoorFolder("3", date);
      const Result result = Run({"--limit", c.typed});
      EXPECT_EQ(result.code, 0) << result.err;
      EXPECT_EQ(result.out, c.said);
      EXPECT_EQ(ReadFile("quotar.sys"), LimitFileOf(c.written, date));
      EXPECT_EQ(ReadFile("quotar.dat"), kLedger);
    }
  }
  SetUpDoorFolder("3", kToday);
  const auto before = Folder();
  // The limits are compared as numbers, not as texts, so "3.0" is the 3 already stored.
  const Result same = Run({"--limit", "3.0"});
  EXPECT_EQ(same.out, "Daily limit already 3 (a caller passes 3 times a day); nothing written\n");
  EXPECT_EQ(Folder(), before);
}

// The limit file holds a single-precision number: a limit it would round is refused rather than
// stored as another number; one it holds is taken in whatever form it was typed.
TEST_F(SysopCommandsTest, LimitTheFileCannotHoldExactlyIsRefused) {
  // Single precision holds every whole number up to 16777216, which is 2 to the 24th; 16777217
  // would be stored as 16777216. A limit of 0.1 is accepted although no binary fraction equals it,
  // because the stored number is written back as 0.1, while 0.30000000000000001 would come back as
  // 0.3.
  struct Case {
    const char* typed;
    const char* stored;  // nullptr: refused
  } cases[] = {
      {"99999999999", nullptr},
      {"16777217", nullptr},
      {"1.00000001", nullptr},
      {"0.30000000000000001", nullptr},
      {"16777216", "16777216"},
      {"0.1", "0.1"},
      {"2.50", "2.5"},
      {"+007.", "7"},
      {"-0", "0"},
      {"-2.25", "-2.25"},
      {".5", "0.5"},
  };
  for (const Case& c : cases) {
    SetUpDoorFolder("3", kToday);
    const auto before = Folder();
    const Result result = Run({"--limit", c.typed});
    if (c.stored == nullptr) {
      EXPECT_EQ(result.code, 1) << c.typed;
      EXPECT_TRUE(result.err.starts_with(std::string("quotar: the limit file cannot hold ") + c.typed + " exactly"))
          << result.err;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(Folder(), before) << c.typed;
    } else {
      EXPECT_EQ(result.code, 0) << c.typed << " " << result.err;
      EXPECT_EQ(ReadFile("quotar.sys"), LimitFileOf(c.stored, kToday)) << c.typed;
    }
  }
  SetUpDoorFolder("3", kToday);
  // Near this size neighbouring floats lie 8192 apart. The typed number is 2047 above 99999997952
  // and 6145 below the next one, so the lower one is named.
  EXPECT_EQ(Run({"--limit", "99999999999"}).err,
            "quotar: the limit file cannot hold 99999999999 exactly (it would hold 99999997952); nothing written\n");
}

TEST_F(SysopCommandsTest, DirIsTheDoorsFolderForTheCommandOnly) {
  std::filesystem::create_directory("door");
  // SetUpDoorFolder writes to the current folder, so the test steps into door for it and back out
  // before the commands run.
  std::filesystem::current_path("door");
  SetUpDoorFolder();
  std::filesystem::current_path(dir_);
  EXPECT_EQ(Run({"--reset", "JANE CALLER", "--dir", "door"}).code, 0);
  // The relative name works a second time only because the first command returned to the starting
  // folder. Both spellings of a value are covered, with --dir behind the command and in front of
  // it.
  EXPECT_EQ(Run({"--dir=door", "--limit=4"}).code, 0);
  EXPECT_EQ(ReadFile("door/quotar.dat"),
            "3\r\n" + Record("Nobody", 0) + Record("JANE CALLER", 0) + Record("Ann Lee", 1));
  EXPECT_EQ(ReadFile("door/quotar.sys"), LimitFileOf("4", kToday));
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(dir_));
  // The lock has to be the one in the door's folder, which the nodes use; a lock file in the
  // starting folder would guard nothing.
  EXPECT_FALSE(std::filesystem::exists("quotar.lck"));
}

TEST_F(SysopCommandsTest, AFailedWriteLeavesTheFilesAsTheyWere) {
  SetUpDoorFolder();
  const auto before = Folder();
  FileFakeWriteFailure(ENOSPC);
  const Result reset = Run({"--reset", "JANE CALLER"});
  EXPECT_EQ(reset.code, 1);
  EXPECT_TRUE(reset.err.starts_with("quotar: cannot write quotar.dat: ")) << reset.err;
  EXPECT_TRUE(reset.err.ends_with("; nothing written\n"));
  FileFakeWriteFailure(ENOSPC);
  EXPECT_EQ(Run({"--limit", "9"}).code, 1);
  // The snapshot lists every file, so a temporary file left behind by a failed write would show
  // here as well as a changed byte.
  EXPECT_EQ(Folder(), before);
  // A ledger the door could not read either is reported, not guessed at.
  WriteFile("quotar.dat", "2\r\n" + Record("Nobody", 0) + "\"cut");
  const Result damaged = Run({"--ledger"});
  EXPECT_EQ(damaged.code, 1);
  EXPECT_TRUE(damaged.err.starts_with("quotar: cannot read quotar.dat: ")) << damaged.err;
}

TEST_F(SysopCommandsTest, LimitTextsParse) {
  struct Case {
    const char* text;
    std::optional<float> limit;
  };
  // Empty braces stand for no limit at all, which differs from a limit of 0. The whole text has to
  // be a number, so "3 " and "1.2.3" give nothing instead of their leading part.
  const Case cases[] = {{"3", 3.0f},  {"-1", -1.0f}, {"+4", 4.0f},  {"2.5", 2.5f}, {".5", 0.5f},
                        {"5.", 5.0f}, {"0", 0.0f},   {"", {}},      {"-", {}},     {"1e3", {}},
                        {"3 ", {}},   {"0x1", {}},   {"1.2.3", {}}, {"1e39", {}},  {"nan", {}}};
  for (const Case& c : cases) EXPECT_EQ(ParseLimit(c.text), c.limit) << c.text;
}

TEST_F(SysopCommandsTest, TheLocaleSaysWhetherTheTerminalSpeaksUtf8) {
  struct Case {
    const char *all, *ctype, *lang;
    bool utf8;
  };
  // LC_ALL goes before LC_CTYPE and that before LANG, and an empty variable counts as unset. In
  // the second row LC_CTYPE therefore overrules LANG, and in the third LC_ALL's C does, although
  // LANG names UTF-8.
  const Case cases[] = {{"", "", "en_US.UTF-8", true},
                        {"", "C.utf8", "C", true},
                        {"C", "", "en_US.UTF-8", false},
                        {"", "", "", false},
                        {"", "", "de_DE.ISO-8859-1", false}};
  const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  // The values are copied because a later setenv may invalidate the pointers getenv gave. An unset
  // variable is kept apart from an empty one, so that each can be restored as it was.
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names)
    saved.push_back(std::getenv(name) ? std::optional<std::string>(std::getenv(name)) : std::nullopt);
  for (const Case& c : cases) {
    const char* values[] = {c.all, c.ctype, c.lang};
    for (int i = 0; i < 3; ++i) setenv(names[i], values[i], 1);
    // This check does not end the test when it fails, so the loop that restores the variables is
    // still reached.
    EXPECT_EQ(SysopTerminalIsUtf8(), c.utf8) << c.all << "|" << c.ctype << "|" << c.lang;
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
    else unsetenv(names[i]);
  }
}

}  // namespace
