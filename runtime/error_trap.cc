#include "runtime/error_trap.h"

#include <array>
#include <exception>

#include "dropfiles/numbers.h"
#include "output/local_screen.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "platform/wait.h"
#include "runtime/startup.h"

namespace {

struct ErrorText {
  int16_t number;
  const char* message;
};

constexpr std::array<ErrorText, 31> kErrorTexts = {{
    {1, "NEXT without FOR"},        {2, "Syntax Error"},
    {3, "RETURN without GOSUB"},    {4, "Out of DATA"},
    {5, "Illegal Function Call"},   {6, "Overflow"},
    {7, "Out of Memory"},           {9, "Subscript out of range"},
    {10, "Duplicate Definition"},   {11, "Division by Zero"},
    {13, "Type Mismatch"},          {14, "Out of String Space"},
    {24, "Device Timeout"},         {26, "FOR without NEXT"},
    {29, "WHILE without WEND"},     {30, "WEND without WHILE"},
    {50, "FIELD overflow"},         {52, "Bad File Number"},
    {53, "File not found"},         {54, "Bad File Mode"},
    {55, "File already OPEN"},      {57, "Device I/O Error"},
    {58, "File Already Exists"},    {61, "Disk Full"},
    {62, "Input Past End"},         {63, "Bad record number"},
    {64, "Bad file name"},          {68, "Device unavailable"},
    {70, "Permission denied"},      {75, "Path/File access error"},
    {76, "Path not found"},
}};

void ShowErrorScreen(const std::string& message) {
  ShowErrorBanner();
  ScreenSetColor(28, 0);
  ConsoleWrite(message);
  ScreenSetColor(15, 0);
  ConsoleWrite("  Aborting.......\r\n");
}

}  // namespace

void TrapWait(int16_t count) {
  // 18 ticks of the 18.2065 Hz PC timer make a waited second.
  const int64_t deadline = ClockMonotonicMs() + (int64_t{count} * 18 * 10000000 + 182064) / 182065;
  for (;;) {
    if (!KeyboardRead().empty()) return;
    int64_t now = ClockMonotonicMs();
    if (now >= deadline) return;
    if (PlatformWait(deadline - now, false, true) & kWakeSignal) return;
  }
}

std::string ErrorMessage(int16_t number) {
  for (const ErrorText& entry : kErrorTexts)
    if (entry.number == number) return entry.message;
  return "Undefined error";
}

void ErrorTrap(int16_t number, int16_t tag) {
  try {
    ShowErrorScreen(ErrorMessage(number));
    TrapWait(2);
    FileAppend(kErrorLog, ErrorLogLine(number, tag));
  } catch (const DoorFailure&) {
    // A failure inside the trap is not trapped again: the line is released and the program
    // stops with 255. Thrown as an exit so that no outer trap can take it for a kit failure.
    if (SerialIsOpen()) SerialClose();
    throw DoorExit{255};
  } catch (const std::exception&) {
    if (SerialIsOpen()) SerialClose();
    throw DoorExit{255};
  }
  if (SerialIsOpen()) SerialClose();
  throw DoorExit{0};
}

void EmergencyRelease() {
  // Safe from any state and more than once: each step is idempotent and none may stop the other.
  try {
    ConsoleRestore();
  } catch (...) {
  }
  try {
    if (SerialIsOpen()) SerialClose();
  } catch (...) {
  }
}

void ShowErrorBanner() {
  OpenSysopConsole();
  ScreenClear();
  ConsoleWrite("\a");
  int16_t attribute = 0;
  PackAttr(31, 4, attribute);
  BigText("ERROR!", "#", 8, 20, attribute);
  ScreenSetCursor(20, 20);
}

// Numbers, the date and the time: nothing of the caller goes into the log.
std::string ErrorLogLine(int16_t number, int16_t tag) {
  return "Lintel: ERROR # " + PrintedNumber(number) + " in Line" + PrintedNumber(tag) + " ON " +
         ClockDateText() + " AT " + ClockTimeText() + "\r\n";
}
