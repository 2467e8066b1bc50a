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
  SerialOpen(LineDescriptionOf(door.lines, 1));
  EXPECT_EQ(ExitCodeOf([] { ErrorTrap(DoorError::FileNotFound, 30); }), 0);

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

// The first and last rows, the two the door gives a meaning of its own (54 a malformed file, 71 a
// stale view of a shared folder), and numbers that are no row: a number read back or cast from
// elsewhere is shown as undefined and logged as it is.
TEST_F(ErrorTrapTest, KnowsItsTableAndLogsUnknownNumbersAsGiven) {
  struct Case {
    int16_t number;
    const char* message;
    const char* logged;
  } cases[] = {
      {5, "Illegal Function Call", "#  5 "}, {54, "Bad File Mode", "#  54 "},   {62, "Input Past End", "#  62 "},
      {71, "Disk not ready", "#  71 "},      {76, "Path not found", "#  76 "},  {1, "Undefined error", "#  1 "},
      {8, "Undefined error", "#  8 "},       {77, "Undefined error", "#  77 "}, {-1, "Undefined error", "# -1 "},
  };
  for (const Case& c : cases) {
    const DoorError error = static_cast<DoorError>(c.number);
    EXPECT_EQ(ErrorMessage(error), c.message);
    std::filesystem::remove("LINTEL.ERR");
    ExitCodeOf([&] { ErrorTrap(error, 7); });
    EXPECT_EQ(ScreenRow(20).substr(19, std::string(c.message).size()), c.message);
    EXPECT_TRUE(LogHas(std::string("Lintel: ERROR ") + c.logged + " in Line 7  ON ")) << c.number;
  }
}

// Every row of the table is the design's text for its number, byte for byte.
TEST_F(ErrorTrapTest, EveryRowShowsItsOwnText) {
  const std::pair<int16_t, const char*> texts[] = {
      {5, "Illegal Function Call"}, {6, "Overflow"},        {7, "Out of Memory"},
      {13, "Type Mismatch"},        {24, "Device Timeout"}, {52, "Bad File Number"},
      {53, "File not found"},       {54, "Bad File Mode"},  {57, "Device I/O Error"},
      {58, "File Already Exists"},  {61, "Disk Full"},      {62, "Input Past End"},
      {63, "Bad record number"},    {64, "Bad file name"},  {68, "Device unavailable"},
      {70, "Permission denied"},    {71, "Disk not ready"}, {75, "Path/File access error"},
      {76, "Path not found"},
  };
  ASSERT_EQ(std::size(texts), std::size(kDoorErrorTable));
  for (size_t n = 0; n < std::size(texts); ++n) {
    EXPECT_EQ(DoorErrorNumber(kDoorErrorTable[n].error), texts[n].first);
    EXPECT_EQ(kDoorErrorTable[n].text, texts[n].second);
  }
}

TEST_F(ErrorTrapTest, AppendsOneLinePerFailureOldestFirst) {
  ExitCodeOf([] { ErrorTrap(DoorError::FileNotFound, 30); });
  ExitCodeOf([] { ErrorTrap(DoorError::InputPastEnd, 10); });
  std::vector<std::string> lines = SplitTextLines(ReadFile("LINTEL.ERR"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("#  53  in Line 30 "), std::string::npos);
  EXPECT_NE(lines[1].find("#  62  in Line 10 "), std::string::npos);
}

TEST_F(ErrorTrapTest, AKeyShortensTheWaitAndTheLineIsStillLogged) {
  KeyboardFakeType("x");
  int64_t start = ClockMonotonicMs();
  EXPECT_EQ(ExitCodeOf([] { ErrorTrap(DoorError::PermissionDenied, 5); }), 0);
  EXPECT_LT(ClockMonotonicMs() - start, 1000);
  EXPECT_TRUE(LogHas("#  70  in Line 5 "));
}

// The trap never writes the drop file back, not even when the board hangs up during its wait.
TEST_F(ErrorTrapTest, HangUpDuringTheWaitLeavesTheDropFileAndStillLogs) {
  const std::string bytes = Joined(DoorSysLines(), 1, 52, "\n");
  WriteFile("door.sys", bytes);
  ReadDrop(Family::DoorSys, "DOOR.SYS");
  SerialOpen(LineDescriptionOf(door.lines, 1));
  CarrierWatchArm(door);
  WaitFakeSchedule(ClockMonotonicMs() + 300, [] { SignalFakeRaise(SIGHUP); });
  EXPECT_EQ(ExitCodeOf([] { ErrorTrap(DoorError::DiskFull, 30); }), 0);
  EXPECT_EQ(ReadFile("door.sys"), bytes);
  EXPECT_TRUE(LogHas("#  61  in Line 30 "));
  EXPECT_FALSE(SerialIsOpen());
}

// A log that cannot be appended to is a failure inside the trap: not trapped again, the line
// released, exit code 255.
TEST_F(ErrorTrapTest, FailureInsideTheTrapEndsWith255AndReleasesTheLine) {
  std::filesystem::create_directory("LINTEL.ERR");
  SerialOpen(LineDescriptionOf(door.lines, 1));
  EXPECT_EQ(ExitCodeOf([] { ErrorTrap(DoorError::FileNotFound, 30); }), 255);
  EXPECT_FALSE(SerialIsOpen());
}

TEST_F(ErrorTrapTest, EmergencyReleaseIsSafeFromAnyStateAndTwice) {
  EmergencyRelease();
  SerialOpen(LineDescriptionOf(door.lines, 1));
  EmergencyRelease();
  EXPECT_FALSE(SerialIsOpen());
  EmergencyRelease();
}

}  // namespace
