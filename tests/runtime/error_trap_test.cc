#include "runtime/error_trap.h"

#include <csignal>
#include <filesystem>

#include "platform/files.h"
#include "runtime/runtime_fixture.h"

namespace {

class ErrorTrapTest : public RuntimeTest {};

TEST_F(ErrorTrapTest, ShowsTheErrorAndLogsTheExactLine) {
  // The 2-second wait runs on the fake clock, so the log shows the time after it.
  ClockSetFake(ClockTime{1993, 1, 31, 12, 34, 54, 500});
  SerialOpen(LineDescriptionOf(1));
  EXPECT_EQ(ExitCodeOf([] { ErrorTrap(53, 30); }), 0);

  EXPECT_EQ(ReadFile("LINTEL.ERR"), "Lintel: ERROR #  53  in Line 30  ON 01-31-1993 AT 12:34:56\r\n");
  EXPECT_EQ(ScreenRow(20).substr(19, 31), "File not found  Aborting.......");
  EXPECT_EQ(ScreenGetCell(20, 20).attr, 0x8C);  // light red, blinking
  EXPECT_EQ(ScreenGetCell(20, 34).attr, 0x0F);  // white
  EXPECT_NE(ScreenRow(8).find('#'), std::string::npos);
  EXPECT_EQ(ScreenGetCell(8, 20 + ScreenRow(8).substr(19).find('#')).attr, 0xCF);
  EXPECT_GE(ScreenBellCount(), 1);
  EXPECT_FALSE(SerialIsOpen());
  EXPECT_EQ(SerialFakeTakeSent(), "");  // the caller is told nothing
}

TEST_F(ErrorTrapTest, KnowsItsTableAndLogsUnknownNumbersAsGiven) {
  struct Case {
    int16_t number;
    const char* message;
    const char* logged;
  } cases[] = {
      {1, "NEXT without FOR", "#  1 "}, {62, "Input Past End", "#  62 "}, {75, "Path/File access error", "#  75 "},
      {76, "Path not found", "#  76 "}, {8, "Undefined error", "#  8 "},  {77, "Undefined error", "#  77 "},
      {-1, "Undefined error", "# -1 "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorMessage(c.number), c.message);
    std::filesystem::remove("LINTEL.ERR");
    ExitCodeOf([&] { ErrorTrap(c.number, 7); });
    EXPECT_EQ(ScreenRow(20).substr(19, std::string(c.message).size()), c.message);
    EXPECT_TRUE(LogHas(std::string("Lintel: ERROR ") + c.logged + " in Line 7  ON ")) << c.number;
  }
}

TEST_F(ErrorTrapTest, AppendsOneLinePerFailureOldestFirst) {
  ExitCodeOf([] { ErrorTrap(53, 30); });
  ExitCodeOf([] { ErrorTrap(62, 10); });
  std::vector<std::string> lines = SplitTextLines(ReadFile("LINTEL.ERR"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("#  53  in Line 30 "), std::string::npos);
  EXPECT_NE(lines[1].find("#  62  in Line 10 "), std::string::npos);
}

TEST_F(ErrorTrapTest, AKeyShortensTheWaitAndTheLineIsStillLogged) {
  KeyboardFakeType("x");
  int64_t start = ClockMonotonicMs();
  EXPECT_EQ(ExitCodeOf([] { ErrorTrap(70, 5); }), 0);
  EXPECT_LT(ClockMonotonicMs() - start, 1000);
  EXPECT_TRUE(LogHas("#  70  in Line 5 "));
}

// The trap never writes the drop file back, not even when the board hangs up during its wait.
TEST_F(ErrorTrapTest, HangUpDuringTheWaitLeavesTheDropFileAndStillLogs) {
  const std::string bytes = Joined(DoorSysLines(), 1, 52, "\n");
  WriteFile("door.sys", bytes);
  ReadDrop(Family::DoorSys, "DOOR.SYS");
  SerialOpen(LineDescriptionOf(1));
  CarrierWatchArm();
  WaitFakeSchedule(ClockMonotonicMs() + 300, [] { SignalFakeRaise(SIGHUP); });
  EXPECT_EQ(ExitCodeOf([] { ErrorTrap(61, 30); }), 0);
  EXPECT_EQ(ReadFile("door.sys"), bytes);
  EXPECT_TRUE(LogHas("#  61  in Line 30 "));
  EXPECT_FALSE(SerialIsOpen());
}

// A log that cannot be appended to is a failure inside the trap: not trapped again, the line
// released, exit code 255.
TEST_F(ErrorTrapTest, FailureInsideTheTrapEndsWith255AndReleasesTheLine) {
  std::filesystem::create_directory("LINTEL.ERR");
  SerialOpen(LineDescriptionOf(1));
  EXPECT_EQ(ExitCodeOf([] { ErrorTrap(53, 30); }), 255);
  EXPECT_FALSE(SerialIsOpen());
}

TEST_F(ErrorTrapTest, EmergencyReleaseIsSafeFromAnyStateAndTwice) {
  EmergencyRelease();
  SerialOpen(LineDescriptionOf(1));
  EmergencyRelease();
  EXPECT_FALSE(SerialIsOpen());
  EmergencyRelease();
}

}  // namespace
