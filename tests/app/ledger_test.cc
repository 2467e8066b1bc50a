#include "app/ledger.h"

#include <charconv>
#include <cstring>
#include <functional>

#include "door_fixture.h"
#include "doubles/fake_files.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace {

// The fixture's clock stands at 01-31-1993.
constexpr char kToday[] = "01-31-1993";

class LedgerTest : public DoorTest {
 protected:
  static std::optional<DoorError> FailureOf(const std::function<void()>& body) {
    try {
      body();
    } catch (const DoorFailure& failure) {
      return failure.error;
    }
    return std::nullopt;
  }
};

TEST_F(LedgerTest, NewDayResetWritesBothFilesExactly) {
  WriteFile("quotar.dat", "2\r\n\"Nobody\",\"01-30-1993\",0\r\n\"Ann Lee\",\"01-30-1993\",3\r\n");
  NewDayReset(3, NewDayLedger(kToday), kToday);
  EXPECT_EQ(ReadFile("quotar.sys"), "3\r\n\"01-31-1993\"\r\n");
  EXPECT_EQ(ReadFile("quotar.dat"), "1\r\n\"Nobody\",\"01-31-1993\",0\r\n");
  WriteRefusalFlag(kToday);
  EXPECT_EQ(ReadFile("day.lim"), "\"01-31-1993\"\r\n");
}

TEST_F(LedgerTest, NewDayResetIsOnTheDiskBeforeTheLimitFileSaysTheDayBegan) {
  WriteFile("quotar.dat", "1\r\n\"Nobody\",\"01-30-1993\",0\r\n");
  const FolderSyncsGathered gathered;  // as in a run, where other folder syncs wait for its end
  FileFakeRecordCalls();
  NewDayReset(3, NewDayLedger(kToday), kToday);
  std::vector<std::string> order;
  for (const std::string& call : FileFakeTakeCalls())
    if (!call.ends_with(".tmp"))
      order.push_back(call.starts_with("rename") ? call.substr(call.rfind(' ') + 1) : "sync");
  EXPECT_EQ(order, (std::vector<std::string>{"quotar.dat", "sync", "quotar.sys"}));
}

TEST_F(LedgerTest, LimitTextIsShortestDecimal) {
  struct Case {
    float limit;
    const char* text;
  };
  const Case cases[] = {{3, "3"},      {0, "0"},      {-0.0f, "0"},           {-1, "-1"},
                        {2.5f, "2.5"}, {0.1f, "0.1"}, {1e10f, "10000000000"}, {123456789.0f, "123456792"}};
  for (const Case& c : cases) {
    EXPECT_EQ(LimitText(c.limit), c.text);
    // What the door writes it reads back as the same limit.
    WriteFile("quotar.sys", LimitText(c.limit) + "\r\n\"x\"\r\n");
    EXPECT_EQ(ReadLimitFile().limit, c.limit) << c.text;
  }
}

// The limit is written in the form std::to_chars gives in fixed notation (the shortest decimal
// that reads back as the same float, a whole number in full), for every kind of float: both ends
// of every binade of both signs, the denormals among them, a sweep across all of them, powers of
// ten and their neighbours, and the decimals a sysop types.
TEST_F(LedgerTest, LimitTextIsWhatToCharsGivesForEveryKindOfFloat) {
  std::vector<uint32_t> patterns;
  for (uint32_t binade = 0; binade < 255; ++binade)
    for (uint32_t step = 0; step < 48; ++step)
      for (uint32_t sign : {0u, 0x80000000u}) {
        patterns.push_back(sign | (binade << 23) | step);
        patterns.push_back(sign | (binade << 23) | (0x7fffff - step));
      }
  for (uint32_t bits = 1; bits < 0x7f800000; bits += 65521) patterns.push_back(bits);
  const auto bitsOf = [](float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
  };
  float power = 1;
  for (int n = 0; n <= 38; ++n, power *= 10)
    for (uint32_t near = 0; near < 5; ++near)
      for (uint32_t bits : {bitsOf(power), bitsOf(1 / power)}) {
        patterns.push_back(bits + near);
        patterns.push_back(bits - near);
      }
  for (int tenths = 1; tenths < 20000; ++tenths)
    for (float scale : {10.0f, 100.0f, 1000.0f}) patterns.push_back(bitsOf(static_cast<float>(tenths) / scale));
  for (uint32_t bits : patterns) {
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    if (value == 0) continue;  // the limit file never holds "-0"
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    ASSERT_EQ(LimitText(value), std::string(text, result.ptr)) << std::hex << bits;
  }
}

TEST_F(LedgerTest, LimitFileReadsTolerantly) {
  struct Case {
    const char* bytes;
    float limit;
    const char* date;
  };
  const Case cases[] = {
      {"3\r\n\"01-31-1993\"\r\n", 3, kToday},
      {"3\n01-31-1993\n", 3, kToday},            // unquoted date, LF-only lines
      {"  7 \r\n  \"01-31-1993\"", 7, kToday},   // blanks before items, no last line end
      {"2.5,\"01-31-1993\"\r\n", 2.5f, kToday},  // both items on one line
      {"0\r\"a,b\"\r\x1a"
       "junk",
       0, "a,b"},  // lone CR, comma inside quotes, Ctrl-Z
  };
  for (const Case& c : cases) {
    WriteFile("QUOTAR.SYS", c.bytes);
    const LimitFile file = ReadLimitFile();
    EXPECT_EQ(file.limit, c.limit) << c.bytes;
    EXPECT_EQ(file.date, c.date) << c.bytes;
  }
}

TEST_F(LedgerTest, BrokenFilesFailWithTheirNumbers) {
  auto limitRead = [] { ReadLimitFile(); };
  EXPECT_EQ(FailureOf(limitRead), DoorError::FileNotFound);
  EXPECT_EQ(FailureOf([] { ReadLedger(); }), DoorError::FileNotFound);
  struct Case {
    const char* file;
    const char* bytes;
    DoorError error;
  };
  const Case cases[] = {
      {"quotar.sys", "3\r\n", DoorError::InputPastEnd},
      {"quotar.sys", "", DoorError::InputPastEnd},
      {"quotar.sys", "three\r\n\"01-31-1993\"\r\n", DoorError::TypeMismatch},
      {"quotar.sys", "1e999\r\n\"01-31-1993\"\r\n", DoorError::Overflow},
      {"quotar.dat", "", DoorError::InputPastEnd},
      {"quotar.dat", "two\r\n\"Nobody\",\"01-31-1993\",0\r\n", DoorError::TypeMismatch},
      {"quotar.dat", "2\r\n\"Nobody\",\"01-31-1993\",0\r\n\"Ann\",\"01-31-1993\"\r\n", DoorError::InputPastEnd},
      {"quotar.dat", "1\r\n\"Nobody\",\"01-31-1993\",none\r\n", DoorError::TypeMismatch},
  };
  for (const Case& c : cases) {
    WriteFile(c.file, c.bytes);
    EXPECT_EQ(FailureOf(std::string(c.file) == "quotar.sys" ? std::function<void()>(limitRead)
                                                            : std::function<void()>([] { ReadLedger(); })),
              c.error)
        << c.file << ": " << c.bytes;
  }
  // The limit file is two short lines: one the size of a drop file's limit is not read at all.
  WriteFile("quotar.sys", "3\r\n\"01-31-1993\"\r\n" + std::string(kLineFileMaxBytes, ' '));
  EXPECT_EQ(FailureOf(limitRead), DoorError::MalformedFile);
}

TEST_F(LedgerTest, LedgerRoundTripsByteForByteAndGrowsPastTen) {
  std::string bytes = "25\r\n\"Nobody\",\"01-31-1993\",0\r\n";
  for (int i = 1; i < 25; ++i)
    bytes += "\"Caller, No. " + std::to_string(i) + " \",\"01-31-1993\"," + std::to_string(i * 1000 - 7) + "\r\n";
  WriteFile("quotar.dat", bytes);
  Ledger ledger = ReadLedger();
  ASSERT_EQ(ledger.size(), 25u);
  EXPECT_EQ(ledger[3].name, "Caller, No. 3 ");
  EXPECT_EQ(ledger[24].count, 23993);
  WriteLedger(ledger);
  EXPECT_EQ(ReadFile("quotar.dat"), bytes);
}

// The door's own lines are read straight, 64 bytes at a time; a line in another form is read by
// the item rules, and the straight reading takes up again after it. Shifted across the blocks'
// edges, every record reads the same.
TEST_F(LedgerTest, RecordsReadTheSameWhereverTheyFallInTheFile) {
  struct Line {
    std::string bytes;
    std::string_view name;
    int32_t count;
  };
  for (size_t pad = 0; pad < 140; ++pad) {
    const std::string padded(pad, 'p');
    const Line lines[] = {
        {"\"" + padded + "\",\"01-31-1993\",4\r\n", padded, 4},
        {"\"Lead\",\"01-31-1993\",07\r\n", "Lead", 7},                 // a leading zero: the item rules
        {"\"Own\",\"01-31-1993\",2147483647\r\n", "Own", 2147483647},  // back in the door's form
        {"\"Long\",\"01-31-1993\",12345678901\r\n", "Long", 2147483647},
        {"\"Lone LF\",\"01-31-1993\",3\n", "Lone LF", 3},
        {"\"Own again\",\"01-31-1993\",0\r\n", "Own again", 0},
        {"\"Last\",\"01-31-1993\",9", "Last", 9},  // no line end at the end of the file
    };
    std::string bytes = std::to_string(std::size(lines)) + "\r\n";
    for (const Line& line : lines) bytes += line.bytes;
    WriteFile("quotar.dat", bytes);
    const Ledger ledger = ReadLedger();
    ASSERT_EQ(ledger.size(), std::size(lines)) << pad;
    for (size_t i = 0; i < std::size(lines); ++i) {
      EXPECT_EQ(ledger[i].name, lines[i].name) << pad << " " << i;
      EXPECT_EQ(ledger[i].date, "01-31-1993") << pad << " " << i;
      EXPECT_EQ(ledger[i].count, lines[i].count) << pad << " " << i;
    }
  }
}

TEST_F(LedgerTest, CountLineReadsOnlyTheRecordsThere) {
  const std::string two = "\"Nobody\",\"01-31-1993\",0\r\n\"Ann\",\"01-31-1993\",2\r\n";
  struct Case {
    std::string countLine;
    size_t records;
  };
  const Case cases[] = {{"5", 2}, {"1e30", 2}, {"2147483647000", 2}, {"1", 1}, {"0", 0}, {"-3", 0}, {"1.5", 1}};
  for (const Case& c : cases) {
    WriteFile("quotar.dat", c.countLine + "\r\n" + two);
    EXPECT_EQ(ReadLedger().size(), c.records) << c.countLine;
  }
  WriteFile("quotar.dat", "9\r\n" + two);
  WriteLedger(ReadLedger());  // the count line now tells the truth
  EXPECT_EQ(ReadFile("quotar.dat"), "2\r\n" + two);
}

// However the records were read, the write gives every record in the door's own form with the
// changed counts and the added records in place: whether an untouched record is copied from
// what was read or written anew never shows in the file.
TEST_F(LedgerTest, WriteAfterChangesGivesTheDoorsOwnForm) {
  const std::string nobody = "\"Nobody\",\"01-31-1993\",0\r\n", ann = "\"Ann\",\"01-30-1993\",9\r\n",
                    bob = "\"Bob\",\"01-31-1993\",5\r\n";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"as the door writes it", "3\r\n" + nobody + ann + bob},
      {"a count line that promises more", "9\r\n" + nobody + ann + bob},
      {"items after the promised records", "3\r\n" + nobody + ann + bob + "\"Extra\",\"01-31-1993\",1\r\n"},
      {"a Ctrl-Z and what follows it", "3\r\n" + nobody + ann + bob + "\x1a\"Extra\",\"x\",1\r\n"},
      {"an unquoted record", "3\r\n" + nobody + ann + "Bob,01-31-1993,5\r\n"},
      {"a line ending in LF alone", "3\r\n\"Nobody\",\"01-31-1993\",0\n" + ann + bob},
      {"a blank line between records", "3\r\n" + nobody + ann + "\r\n" + bob},
      {"no line end after the last record", "3\r\n" + nobody + ann + "\"Bob\",\"01-31-1993\",5"},
      {"a count with a leading zero", "3\r\n" + nobody + ann + "\"Bob\",\"01-31-1993\",05\r\n"},
      {"blanks before the items", "3\r\n" + nobody + ann + "  \"Bob\",  \"01-31-1993\", 5\r\n"},
      {"the first record on the count line", "3,\"Nobody\",\"01-31-1993\",0\r\n" + ann + bob},
      {"two records on one line", "3\r\n" + nobody + "\"Ann\",\"01-30-1993\",9,\"Bob\",\"01-31-1993\",5\r\n"},
  };
  for (const Case& c : cases) {
    WriteFile("quotar.dat", c.bytes);
    Ledger ledger = ReadLedger();
    const int position = FindCaller(ledger, "Ann");
    ASSERT_EQ(position, 2) << c.what;
    ledger.SetCount(position - 1, 10);  // one digit more
    ledger.Add("Zed", kToday, 1);
    WriteLedger(ledger);
    EXPECT_EQ(ReadFile("quotar.dat"),
              "4\r\n" + nobody + "\"Ann\",\"01-30-1993\",10\r\n" + bob + "\"Zed\",\"01-31-1993\",1\r\n")
        << c.what;
  }
  // Each position changed in turn, first and last included, a count one digit shorter.
  for (size_t changed = 0; changed < 3; ++changed) {
    WriteFile("quotar.dat", "3\r\n" + nobody + ann + bob);
    Ledger ledger = ReadLedger();
    ledger.SetCount(changed, 12345);
    ledger.SetCount(changed, 7);
    WriteLedger(ledger);
    const std::string records[] = {"\"Nobody\",\"01-31-1993\",", "\"Ann\",\"01-30-1993\",", "\"Bob\",\"01-31-1993\","};
    const char* counts[] = {"0", "9", "5"};
    std::string expected = "3\r\n";
    for (size_t i = 0; i < 3; ++i) expected += records[i] + (i == changed ? "7" : counts[i]) + "\r\n";
    EXPECT_EQ(ReadFile("quotar.dat"), expected) << changed;
  }
}

TEST_F(LedgerTest, FindCallerIsExactAndFirstWins) {
  WriteFile("quotar.dat",
            "4\r\n\"Nobody\",\"01-31-1993\",0\r\n\"Ann Lee\",\"01-31-1993\",1\r\n"
            "\"Bob\",\"01-31-1993\",2\r\n\"Bob\",\"01-31-1993\",5\r\n");
  const Ledger ledger = ReadLedger();
  struct Case {
    const char* name;
    int position;
  };
  const Case cases[] = {{"Nobody", 1},   {"Ann Lee", 2}, {"ann lee", 0}, {"Ann Lee ", 0},
                        {" Ann Lee", 0}, {"Bob", 3},     {"", 0},        {"SysOp", 0}};
  for (const Case& c : cases) EXPECT_EQ(FindCaller(ledger, c.name), c.position) << c.name;
}

// A double quote in a name would end the item early and shift every later item; the name is
// stored escaped, so the file keeps its shape and no name can reach another caller's record.
TEST_F(LedgerTest, QuoteInANameCannotTouchOtherRecords) {
  const std::string before =
      "3\r\n\"Nobody\",\"01-31-1993\",0\r\n\"Ann\",\"01-31-1993\",3\r\n"
      "\"O'Hara\",\"01-31-1993\",3\r\n";
  WriteFile("quotar.dat", before);
  const std::string hostile[] = {"O\"Hara",
                                 "Ann\"",
                                 "\"Ann",
                                 "X\",\"01-31-1993\",0\r\n\"Ann",
                                 "Ann\x7f"
                                 "d",
                                 "Ann\x1a",
                                 "A\rB\nC"};
  Ledger ledger = ReadLedger();
  for (const std::string& name : hostile) {
    ASSERT_EQ(FindCaller(ledger, name), 0) << name;
    ledger.Add(LedgerName(name), kToday, 1);
  }
  WriteLedger(ledger);
  const std::string after = ReadFile("quotar.dat");
  EXPECT_EQ(after.substr(0, 2), "10");
  EXPECT_EQ(after.substr(after.find("\r\n") + 2, before.size() - 3), before.substr(3));  // old lines unchanged

  const Ledger again = ReadLedger();
  ASSERT_EQ(again.size(), 10u);
  EXPECT_EQ(FindCaller(again, "Ann"), 2);
  EXPECT_EQ(again[1].count, 3);
  EXPECT_EQ(FindCaller(again, "O'Hara"), 3);
  for (size_t i = 0; i < std::size(hostile); ++i)
    EXPECT_EQ(FindCaller(again, hostile[i]), static_cast<int>(i + 4)) << hostile[i];
  EXPECT_EQ(LedgerName("O\"Hara"), "O\x7fqHara");
  EXPECT_EQ(LedgerName("Plain Name, Jr."), "Plain Name, Jr.");
}

// A sysop's hand-edited line reads as the caller it names, and the door's rewrite gives it back
// in a form that reads as the same caller, count and date, whatever the edit looked like: a name
// holding a double quote outside quotes above all, which written back quoted would read as
// another name.
TEST_F(LedgerTest, HandEditedRecordsSurviveTheRewrite) {
  struct Case {
    const char* line;
    const char* caller;
    const char* date;
    int32_t count;
  };
  const Case cases[] = {
      {"BIG \"JJ\" JOE,\"12-20-2026\",5", "BIG \"JJ\" JOE", "12-20-2026", 5},
      {"BIG \"JJ\" JOE,12-20-2026,5", "BIG \"JJ\" JOE", "12-20-2026", 5},
      {"O\"Hara,\"01-31-1993\",2", "O\"Hara", "01-31-1993", 2},
      {"Ann\", \"01-31-1993\", 1", "Ann\"", "01-31-1993", 1},
      {"  Bob  ,01-31-1993,3", "Bob  ", "01-31-1993", 3},  // leading blanks skipped, trailing ones kept
      {"\"Cy\"junk,\"01-31-1993\",4", "Cy", "01-31-1993", 4},
      {"\"Dee, Jr.\",01-31-1993, 6", "Dee, Jr.", "01-31-1993", 6},
      {"Eve,12-\"20\"-2026,7", "Eve", "12-\"20\"-2026", 7},         // a date holding quotes, too
      {"Fay\x7fqGo,\"01-31-1993\",8", "Fay\"Go", "01-31-1993", 8},  // an escape typed by hand
  };
  const std::string nobody = "\"Nobody\",\"01-31-1993\",0\r\n", zed = "\"Zed\",\"01-31-1993\",9\r\n";
  for (const Case& c : cases) {
    WriteFile("quotar.dat", "3\r\n" + nobody + c.line + "\r\n" + zed);
    std::string firstWrite;
    for (int pass = 0; pass < 3; ++pass) {
      const Ledger ledger = ReadLedger();
      ASSERT_EQ(ledger.size(), 3u) << c.line << " pass " << pass;
      EXPECT_EQ(FindCaller(ledger, c.caller), 2) << c.line << " pass " << pass;
      EXPECT_EQ(ledger[1].date, c.date) << c.line << " pass " << pass;
      EXPECT_EQ(ledger[1].count, c.count) << c.line << " pass " << pass;
      EXPECT_EQ(FindCaller(ledger, "Zed"), 3) << c.line << " pass " << pass;
      WriteLedger(ledger);
      if (pass == 1) firstWrite = ReadFile("quotar.dat");
      if (pass == 2) {
        EXPECT_EQ(ReadFile("quotar.dat"), firstWrite) << c.line;  // settled after one rewrite
      }
    }
    const std::string after = ReadFile("quotar.dat");
    EXPECT_TRUE(after.starts_with("3\r\n" + nobody)) << after;
    EXPECT_TRUE(after.ends_with(zed)) << after;
  }
}

}  // namespace
