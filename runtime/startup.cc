#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "dropfiles/described.h"
#include "dropfiles/drop_failure.h"
#include "dropfiles/families.h"
#include "output/output_state.h"
#include "output/screen_control.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/line_settings.h"
#include "platform/monitor_server.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "runtime/carrier_watch.h"
#include "runtime/command_line.h"
#include "runtime/door.h"
#include "runtime/door_clock.h"
#include "runtime/error_trap.h"
#include "runtime/line_choice.h"
#include "runtime/status_figures.h"
#include "runtime/sysop_console.h"
#include "session/numbers.h"

namespace {

// Failures reading the configuration file carry this tag in the error log.
constexpr int16_t kConfigTag = 10;
// Four lines, GTUSER.BBS's port and node, and a few line settings after them.
constexpr size_t kConfigLinesRead = 16;

// The interrupt line only matters to a serial driver that takes one; it is read and kept.
int16_t InterruptLineOf(const std::string& text) {
  size_t slash = text.find('/');
  if (slash == std::string::npos) return 0;
  if (text.find("%IRQ%") != std::string::npos) return Int16Value(ProcessGetEnv("IRQ"));
  return Int16Value(text.substr(slash + 1, 1));
}

// The first occurrence of token, in any case (the path keeps its own case around it).
void ReplaceFirst(std::string& text, const std::string& token, const std::string& value) {
  size_t at = UpperCase(text).find(token);
  if (at != std::string::npos) text.replace(at, token.size(), value);
}

void ApplyLocalDefaults(Session& session) {
  CallerFacts& caller = session.caller;
  caller.userName = "SysOp";
  caller.userFirstName = "SysOp";
  caller.minutesLeft = 999;
  caller.timesOn = 1;
  session.config.bbsName = "Local";
  caller.comPort = 1;
  caller.localMode = true;
  caller.nodeNumber = 1;
  session.sysop.screenOn = true;
  caller.callStartText = TimeOfDayHHMM();
  caller.callStartMinute = ToInt16(static_cast<double>(Int16Value(caller.callStartText.substr(0, 2))) * 60 +
                                   Int16Value(caller.callStartText.substr(3)));
  std::string date = ClockDateText();  // MM-DD-YYYY
  caller.lastCallDate = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  caller.baudText = "LOCAL";
  caller.lockedBaudText = "LOCAL";
  caller.ansiDetected = true;
  caller.ansiOn = true;
}

// A local session draws on the sysop's terminal and reads its keys; with neither a terminal nor a
// caller's line there is nobody to serve, and waiting out the inactivity limit would only count a
// visit nobody made. Standard error hears it only when it is not the standard input/output that a
// stdio board may have given a caller the door cannot see.
[[noreturn]] void NobodyToServe() {
  constexpr std::string_view kText =
      "a local session with no sysop's terminal (DOOR_CONSOLE=none, or none on standard "
      "input/output) and no caller's line: nobody to serve, nothing counted";
  LogNoticeOnce(std::string(kText));
  if (ProcessStderrIsApart())
    std::fprintf(stderr, "%s: %.*s\n", ProcessName().c_str(), static_cast<int>(kText.size()), kText.data());
  throw DoorExit{0};
}

// Only a sysop starts the door without a word: no board, no caller. The screen goes to the
// terminal on standard input/output (no caller line can be there), and to standard error, at
// once, when there is no terminal to draw it on.
[[noreturn]] void NoConfigurationFile(Door& door) {
  if (!ConsoleIsOpen()) ConsoleOpen(false);
  const ErrorScreenTexts& texts = door.session.texts.errorScreen;
  ShowErrorBanner(texts);
  ConsoleWrite(texts.noConfiguration + "\r\n");
  if (!ConsoleIsOpen()) {
    std::fprintf(stderr, "%s: %s\n", ProcessName().c_str(), texts.noConfiguration.c_str());
    throw DoorExit{0};
  }
  WaitSeconds(door, 3);
  throw DoorExit{0};
}

// The names from the family table, so that a new family is on the list with its row.
std::string UnknownDropFileText(const Door& door) {
  return "\r\n" + FillText(door.session.texts.errorScreen.unknownDropFile, "FAMILIES", ListedFamilyNames()) + "\r\n";
}

// Before any drop file the caller's port is unknown: COM1's line, as the console takes it. A
// line that cannot be opened (a modem port that is gone, a socket server that refuses) leaves
// the sysop's screen and the log to tell.
void TellTheCaller(const Door& door, std::string_view text) {
  try {
    if (!SerialIsOpen()) SerialOpen(LineDescriptionOf(door.lines, 1));
    SerialSend(text);
  } catch (const DoorFailure&) {
  }
}

// The caller would otherwise sit at a blank screen while the board waits for the door, and the
// sysop find nothing in the log: both screens tell, and the trap logs it as a bad file name.
[[noreturn]] void UnknownDropFile(Door& door) {
  OpenSysopConsole(door);
  ConsoleWrite("\a");
  const std::string text = UnknownDropFileText(door);
  ConsoleWrite(text);
  TellTheCaller(door, text);
  TrapWait(3);
  ErrorTrap(DoorError::BadFileName, kConfigTag, door.session.texts.errorScreen);
}

// The drop file the configuration names is not there: nothing was read, so the wait never hands
// a hang-up to the carrier watch, whose shutdown would write back a file that was never read.
[[noreturn]] void DropFileNotFound(const Door& door, int16_t tag) {
  OpenSysopConsole(door);
  ScreenClear();
  ConsoleWrite("\a");
  ScreenSetColor(12, 0);
  ScreenSetCursor(19, 20);
  ConsoleWrite(door.session.texts.errorScreen.readFailed);
  TrapWait(3);
  ErrorTrap(DoorError::FileNotFound, tag, door.session.texts.errorScreen);
}

// A companion file the drop file needs (the PCBOARD.SYS beside USERS.SYS) cannot be read. The
// same care as above: no write-back of files that were never read.
[[noreturn]] void CompanionNotReadable(const Door& door, const std::string& name) {
  OpenSysopConsole(door);
  ConsoleWrite("\a");
  ConsoleWrite(FillText(door.session.texts.errorScreen.companionUnreadable, "FILE", name) + "\r\n");
  TrapWait(4);
  throw DoorExit{0};
}

// A board's own drop file that does not fit the sysop's description of it, or a description that
// does not parse: the sysop's screen and the log say which line and why (the caller's screen only
// that the door is not set up), and the trap ends the door without a write-back.
[[noreturn]] void DescribedFileUnfit(Door& door, const std::string& message, int16_t tag) {
  OpenSysopConsole(door);
  ConsoleWrite("\a\r\n" + message + "\r\n");
  TellTheCaller(door, "\r\n" + door.session.texts.errorScreen.dropFileUnfit + "\r\n");
  LogNoticeOnce(message);
  TrapWait(3);
  ErrorTrap(DoorError::MalformedFile, tag, door.session.texts.errorScreen);
}

std::vector<std::string> ReadConfigLines(const std::string& path) {
  std::vector<std::string> lines;
  try {
    // A node's configuration is a few short lines; a file past a line file's size is not one.
    lines = FileReadLines(path, kConfigLinesRead, kLineFileMaxBytes);
  } catch (DoorFailure& failure) {
    if (failure.tag == 0) failure.tag = kConfigTag;
    throw;
  }
  if (lines.size() < 4)
    throw DoorFailure{DoorError::InputPastEnd, kConfigTag, "configuration file has fewer than four lines"};
  return lines;
}

void ReadConfiguration(const std::vector<std::string>& lines, DoorConfig& config) {
  // As written: the files are found by their names on disk first; only the family is told
  // without regard to case.
  std::string path = TrimBlanks(lines[0]);
  ReplaceFirst(path, "%PCBDRIVE%", ProcessGetEnv("PCBDRIVE"));
  ReplaceFirst(path, "%PCBDIR%", ProcessGetEnv("PCBDIR"));
  config.dropFilePath = path;
  config.bbsName = TrimBlanks(lines[1]);
  config.sysopFirstName = TrimBlanks(lines[2]);
  config.sysopLastName = TrimBlanks(lines[3]);
  config.sysopName = config.sysopFirstName + " " + config.sysopLastName;
}

void ReadDropFile(Door& door, const std::vector<std::string>& configLines) {
  const std::string& path = door.session.config.dropFilePath;
  const FamilyEntry* entry = FamilyForDropFile(path, configLines);
  if (entry == nullptr) UnknownDropFile(door);
  door.drop.family = entry->family;
  door.drop.path = path;
  try {
    door.drop.carried = ReadFamily(*entry, path, door.session, ReadContext{configLines});
  } catch (const DropFailure& failure) {
    switch (failure.end) {
      case DropEnd::Missing: DropFileNotFound(door, failure.tag);
      case DropEnd::CompanionUnreadable: CompanionNotReadable(door, failure.detail);
      case DropEnd::Unfit: DescribedFileUnfit(door, failure.detail, failure.tag);
      case DropEnd::NoCaller:
        throw DoorExit{0};  // the board ran the door with no caller: nothing to show or write back
    }
    throw;
  }
  // DOOR32.SYS names the caller's line itself: its handle, when that is what the board says it is;
  // else (comm type 0 among them) the caller is on the port's own line.
  if (const auto* door32 = std::get_if<Door32Carried>(&door.drop.carried))
    ChooseDoor32Line(door.lines, door32->commType, door32->handle, door.session.caller.comPort);
}

}  // namespace

// Only the sysop's own word makes standard input/output the sysop's terminal: LOCAL as a word of
// the command line, or a line (DOOR_COMn, a DOOR32.SYS handle) that puts the caller elsewhere. A
// drop file that reads as a local session does not (boards that write "COM0:" for a remote caller
// still run the door with the caller on standard input/output): a console drawn on the caller's
// line would hand the caller the sysop's keys, the shell among them.
void OpenSysopConsoleFor(const LineChoices& lines, int16_t comPort) {
  if (ConsoleIsOpen()) return;
  // A console that cannot be drawn (its module missing) leaves the door headless, with one
  // notice in the log rather than a line on the caller's screen.
  ConsoleSetNoticeLog(LogNoticeOnce);
  int port = comPort >= 1 && comPort <= 4 ? comPort : 1;
  ConsoleOpen(!HasLocalWord(ProcessCommandTail()) && LineSettingIsStdio(lines, port));
}

void OpenSysopConsole(const Door& door) { OpenSysopConsoleFor(door.lines, door.session.caller.comPort); }

void StartUp(Door& door) {
  Session& session = door.session;
  CommandLine commandLine = ParseCommandLine(ProcessCommandTail());
  session.config.localCommand = commandLine.local;
  // A sysop testing locally sees every start-up screen; a remote run waits for the drop file to
  // tell which line the caller is on, so that the console never draws over the caller's line.
  if (session.config.localCommand) OpenSysopConsole(door);

  session.time.timeAdjust = 0;
  const ClockTime now = ClockNow();  // one reading: the minute and the second agree
  // The monotonic moment the wall second began: the door's minutes turn with the wall clock's.
  session.time.doorStart = MinuteMark{ClockMonotonicMs() - now.millisecond, now.second};
  session.time.doorStartMinute = static_cast<int16_t>(now.hour * 60 + now.minute);
  session.config.comIrq = InterruptLineOf(commandLine.text);

  if (commandLine.local) {
    ApplyLocalDefaults(session);
  } else {
    if (commandLine.configPath.empty()) NoConfigurationFile(door);
    try {
      std::vector<std::string> configLines = ReadConfigLines(commandLine.configPath);
      ReadConfiguration(configLines, session.config);
      TakeLineSettings(door.lines, configLines);
      ChooseLinesFromCommandLine(door.lines, commandLine.arguments);
      ReadDropFile(door, configLines);
    } catch (const DoorFailure&) {
      // The trap shows its banner on the console of the line the drop file named, if it got that far.
      OpenSysopConsole(door);
      throw;
    }
  }

  CallerFacts& caller = session.caller;
  // Until the status line first computes it, the minutes used are the file's own figure: a
  // write-back before that gives the board back what it wrote.
  session.time.minutesUsed = caller.minutesUsed;
  if (caller.userFirstName.empty()) {
    size_t blank = caller.userName.find(' ');
    if (blank != std::string::npos) caller.userFirstName = caller.userName.substr(0, blank);
  }
  caller.localMode = caller.baudText == "LOCAL";
  // The output layer reads the display switches where the drop file (or the local defaults) put
  // them; the sysop's terminal is told the local display switch.
  ConsoleSetDisplayOffMark(session.texts.statusRows.displayOff);
  OutputSetScreenOn(door, session.sysop.screenOn);

  // Before the first clear, so that a monitor attaching at once sees it; a start that fails is
  // noted in the log and the door goes on without one. The monitor's lines go to the log, never
  // to standard error: on a stdio board that is the caller's screen.
  MonitorSetLog(LogNoticeOnce);
  if (ProcessGetEnv("DOOR_MONITOR") != "none") {
    const std::string folder = ProcessGetEnv("DOOR_MONITOR_DIR");
    MonitorStart(folder.empty() ? "monitor" : folder, caller.nodeNumber);
  }
  // The first figures of the status rows, which the first clear draws: the minutes used and the
  // time left are computed from here on (the write-back takes them).
  HandStatusFigures(door);
  ClearScreen(door, 0);
  OpenSysopConsole(door);
  if (caller.localMode) {
    if (!KeyboardReachable()) NobodyToServe();
    return;
  }
  SerialOpen(LineDescriptionOf(door.lines, caller.comPort));
  CarrierWatchArm(door);
  // A line gone before the door could say a word (the board's socket server refused it) is a
  // caller who hung up: the call ends as a hang-up at once, before the caller is counted, and
  // the sysop finds the reason in the log.
  if (const std::string note = SerialOpenNote(); !note.empty()) {
    const int port = caller.comPort >= 1 && caller.comPort <= 4 ? caller.comPort : 1;
    LogNoticeOnce("COM" + std::to_string(port) + " line " + LineSettingOf(door.lines, port) + ": " + note +
                  ": a hang-up");
    CarrierLost(door);
  }
}
