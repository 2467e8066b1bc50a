#include "runtime/error_trap.h"

#include <exception>

#include "output/local_screen.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/monitor_server.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "platform/wait.h"
#include "runtime/sysop_console.h"
#include "session/numbers.h"

namespace {

void ShowErrorScreen(const std::string& message, const ErrorScreenTexts& texts) {
  ShowErrorBanner(texts);
  ScreenSetColor(28, 0);
  ConsoleWrite(message);
  ScreenSetColor(15, 0);
  ConsoleWrite(texts.aborting + "\r\n");
}

}  // namespace

void TrapWait(int16_t count) {
  const int64_t deadline = ClockMonotonicMs() + int64_t{count} * 1000;
  for (;;) {
    if (KeyboardRead()) return;  // the sysop's key ends the pause and is taken
    int64_t now = ClockMonotonicMs();
    if (now >= deadline) return;
    if (PlatformWait(deadline - now, false, true) & kWakeSignal) return;
  }
}

std::string ErrorMessage(DoorError error) { return std::string(DoorErrorText(error)); }

void ErrorTrap(const DoorFailure& failure, const ErrorScreenTexts& texts) {
  ErrorTrap(failure.error, failure.tag, texts);
}

void ErrorTrap(DoorError error, int16_t tag, const ErrorScreenTexts& texts) {
  try {
    ShowErrorScreen(ErrorMessage(error), texts);
    TrapWait(2);
    FileAppend(kErrorLog, ErrorLogLine(error, tag));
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
    MonitorStop();
  } catch (...) {
  }
  try {
    ConsoleRestore();
  } catch (...) {
  }
  try {
    if (SerialIsOpen()) SerialClose();
  } catch (...) {
  }
}

void ShowErrorBanner(const ErrorScreenTexts& texts) {
  // Start-up opens the console for the drop file's line before any failure reaches the trap;
  // opened here first, the screen goes to the console of COM1's line as the environment sets it.
  OpenSysopConsoleFor(LineChoices{}, 1);
  ConsoleShowPage(true);  // an error is shown to the sysop whatever F9 left
  ScreenClear();
  ConsoleWrite("\a");
  const int16_t attribute = PackAttr(31, 4);
  BigText(texts.banner, "#", 8, 20, attribute);
  ScreenSetCursor(20, 20);
}

// Numbers, the date and the time: nothing of the caller goes into the log.
std::string ErrorLogLine(DoorError error, int16_t tag) {
  return "Lintel: ERROR # " + PrintedNumber(DoorErrorNumber(error)) + " in Line" + PrintedNumber(tag) + " ON " +
         ClockDateText() + " AT " + ClockTimeText() + "\r\n";
}

std::string NoticeLogLine(std::string_view text) {
  return "Lintel: NOTICE " + std::string(text) + " ON " + ClockDateText() + " AT " + ClockTimeText() + "\r\n";
}

void LogNoticeOnce(std::string_view text) {
  const std::string line = NoticeLogLine(text);
  const std::string same = line.substr(0, line.size() - std::string_view(" ON 01-31-1993 AT 12:34:56\r\n").size());
  try {
    if (FileExists(kErrorLog)) {
      FileReader log(kErrorLog);
      constexpr uint64_t kTail = 1024;
      const uint64_t from = log.Size() > kTail ? log.Size() - kTail : 0;
      std::string tail = log.ReadAt(from, static_cast<size_t>(log.Size() - from));
      while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
      const size_t lineStart = tail.find_last_of("\r\n");
      std::string_view last = std::string_view(tail).substr(lineStart == std::string::npos ? 0 : lineStart + 1);
      if (last.size() + 2 == line.size() && last.substr(0, same.size()) == same) return;
    }
    FileAppend(kErrorLog, line);
  } catch (const DoorFailure&) {
  }
}
