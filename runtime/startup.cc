#include "runtime/startup.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dropfiles/callinfo.h"
#include "dropfiles/chain_txt.h"
#include "dropfiles/door_session.h"
#include "dropfiles/door_sys.h"
#include "dropfiles/dorinfo.h"
#include "dropfiles/gtuser.h"
#include "dropfiles/numbers.h"
#include "dropfiles/pcboard.h"
#include "dropfiles/sfdoors.h"
#include "dropfiles/tribbs.h"
#include "dropfiles/userinfo.h"
#include "output/screen_control.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "runtime/carrier_watch.h"
#include "runtime/door_clock.h"
#include "runtime/error_trap.h"
#include "runtime/shutdown.h"

namespace {

// Failures reading the configuration file carry this tag in the error log.
constexpr int16_t kConfigTag = 10;

struct CommandLine {
  std::string text;        // leading blanks gone, upper-cased
  bool local = false;      // "LOCAL" anywhere in it, even inside a path
  std::string configPath;  // up to its first blank, trimmed
};

CommandLine ReadCommandLine() {
  CommandLine line;
  line.text = UpperCase(TrimLeadingBlanks(ProcessCommandTail()));
  line.local = line.text.find("LOCAL") != std::string::npos;
  size_t blank = line.text.find(' ');
  line.configPath = TrimBlanks(blank == std::string::npos ? line.text : line.text.substr(0, blank + 1));
  return line;
}

bool LocalWord(const std::string& text) {
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(text.find(' ', start), text.size());
    if (text.compare(start, end - start, "LOCAL") == 0) return true;
    start = end + 1;
  }
  return false;
}

// The interrupt line only matters to a DOS serial driver; it is read as DOS did and kept.
int16_t InterruptLineOf(const std::string& text) {
  size_t slash = text.find('/');
  if (slash == std::string::npos) return 0;
  if (text.find("%IRQ%") != std::string::npos) return Int16Value(ProcessGetEnv("IRQ"));
  return Int16Value(text.substr(slash + 1, 1));
}

void ReplaceFirst(std::string& text, const std::string& token, const std::string& value) {
  size_t at = text.find(token);
  if (at != std::string::npos) text.replace(at, token.size(), value);
}

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

std::string LastCharacters(const std::string& text, size_t count) {
  return text.size() <= count ? text : text.substr(text.size() - count);
}

std::string WithoutLastCharacters(const std::string& text, size_t count) {
  return text.substr(0, text.size() >= count ? text.size() - count : 0);
}

void RefuseOldDos() {
  OpenSysopConsole();
  ConsoleWrite("\a");
  ScreenClear();
  ConsoleWrite("\r\nThis program requires the use of DOS 3.x and above!!\r\n");
  ConsoleWrite("\a");
  WaitSeconds(3);
  ShutDown("N");
}

void ApplyLocalDefaults() {
  session.userName = "SysOp";
  session.userFirstName = "SysOp";
  session.minutesLeft = 999;
  session.timesOn = 1;
  session.bbsName = "Local";
  session.comPort = 1;
  session.localMode = 1;
  session.nodeNumber = 1;
  session.screenOn = -1;
  session.callStartText = TimeOfDayHHMM();
  session.callStartMinute = ToInt16(static_cast<double>(Int16Value(session.callStartText.substr(0, 2))) * 60 +
                                    Int16Value(session.callStartText.substr(3)));
  std::string date = ClockDateText();  // MM-DD-YYYY
  session.lastCallDate = date.substr(0, 2) + date.substr(3, 2) + date.substr(8, 2);
  session.baudText = "LOCAL";
  session.lockedBaudText = "LOCAL";
  session.ansiDetected = -1;
  session.ansiOn = -1;
}

[[noreturn]] void NoConfigurationFile() {
  ShowErrorBanner();
  ConsoleWrite("No Configuration file has been specified!\r\n");
  WaitSeconds(3);
  throw DoorExit{0};
}

[[noreturn]] void UnknownDropFile() {
  OpenSysopConsole();
  ConsoleWrite("\a");
  ConsoleWrite("\r\n");
  ConsoleWrite("Configuration error!  You must specify the path to one of the following:\r\n");
  ConsoleWrite("USERS.SYS, PCBOARD.SYS, DOOR.SYS, CALLINFO.BBS, USERINFO.DAT,\r\n");
  ConsoleWrite("DORINFOx.DEF, SFDOORS.DAT, CHAIN.TXT, GTUSER.BBS, or TRIBBS.SYS.\r\n");
  WaitSeconds(3);
  throw DoorExit{0};
}

std::vector<std::string> ReadConfigLines(const std::string& path) {
  std::vector<std::string> lines;
  try {
    lines = FileReadLines(path, 6);
  } catch (DoorFailure& failure) {
    if (failure.tag == 0) failure.tag = kConfigTag;
    throw;
  }
  if (lines.size() < 4) throw DoorFailure{kErrInputPastEnd, kConfigTag, "configuration file has fewer than four lines"};
  return lines;
}

void ReadConfiguration(const std::vector<std::string>& lines) {
  std::string path = UpperCase(TrimBlanks(lines[0]));
  ReplaceFirst(path, "%PCBDRIVE%", ProcessGetEnv("PCBDRIVE"));
  ReplaceFirst(path, "%PCBDIR%", ProcessGetEnv("PCBDIR"));
  session.dropFilePath = path;
  session.bbsName = TrimBlanks(lines[1]);
  session.sysopFirstName = TrimBlanks(lines[2]);
  session.sysopLastName = TrimBlanks(lines[3]);
  session.sysopName = session.sysopFirstName + " " + session.sysopLastName;
}

// GTUSER.BBS has no port or node of its own: configuration lines 5 and 6 give them.
void ReadGtuserPortAndNode(const std::vector<std::string>& lines) {
  session.comPortText = lines.size() >= 5 ? lines[4] : std::string();
  int16_t port = lines.size() >= 5 ? Int16Value(lines[4]) : 0;
  int16_t node = lines.size() >= 6 ? Int16Value(lines[5]) : 0;
  session.comPort = port < 1 ? 1 : port;
  session.nodeNumber = node < 1 ? 1 : node;
}

void ReadUserinfoWithDoorSys() {
  const std::string userinfoPath = session.dropFilePath;
  session.dropFilePath = WithoutLastCharacters(userinfoPath, 12) + "DOOR.SYS";
  ReadDoorSys();
  session.dropFilePath = userinfoPath;
  ReadUserinfoDat();
}

void ReadDropFile(const std::vector<std::string>& configLines) {
  const std::string& path = session.dropFilePath;
  if (EndsWith(path, "PCBOARD.SYS")) ReadPcboardSys();
  else if (EndsWith(path, "USERS.SYS")) ReadUsersSys();
  else if (EndsWith(path, "DOOR.SYS")) ReadDoorSys();
  else if (EndsWith(path, "CALLINFO.BBS")) ReadCallinfoBbs();
  else if (EndsWith(path, "CHAIN.TXT")) ReadChainTxt();
  else if (LastCharacters(path, 12).find("DORINFO") != std::string::npos) ReadDorinfoDef();
  else if (EndsWith(path, "SFDOORS.DAT")) ReadSfdoorsDat();
  else if (EndsWith(path, "USERINFO.DAT")) ReadUserinfoWithDoorSys();
  else if (EndsWith(path, "GTUSER.BBS")) {
    ReadGtuserPortAndNode(configLines);
    ReadGtuserBbs();
  } else if (EndsWith(path, "TRIBBS.SYS")) ReadTribbsSys();
  else UnknownDropFile();
}

}  // namespace

// Only the sysop's own word makes standard input/output the sysop's terminal: LOCAL as a word of
// the command line, or a DOOR_COMn that puts the caller on another line. A drop file that reads
// as a local session does not (boards that write "COM1" or "COM0:" for a remote caller still run
// the door with the caller on standard input/output), nor do the letters LOCAL inside a path such
// as /usr/local, which select a local session all the same: a console drawn on the caller's line
// would hand the caller the sysop's keys, the shell among them.
void OpenSysopConsole() {
  if (ConsoleIsOpen()) return;
  int port = session.comPort >= 1 && session.comPort <= 4 ? session.comPort : 1;
  ConsoleOpen(!LocalWord(UpperCase(ProcessCommandTail())) && SerialPortIsStdio(port));
}

void StartUp() {
  CommandLine commandLine = ReadCommandLine();
  // A sysop testing locally sees every start-up screen; a remote run waits for the drop file to
  // tell which line the caller is on, so that the console never draws over the caller's line.
  if (LocalWord(commandLine.text)) OpenSysopConsole();

  int16_t major = 0, minor = 0;
  DosVersion(major, minor);
  if (major < 3) RefuseOldDos();

  session.timeAdjust = 0;
  session.crlf = "\r\n";
  session.escChar = "\x1b";
  session.spaceChar = " ";
  session.doorStartMinute = MinuteOfDay();
  session.lastActivitySecond = SecondsOfDay();
  session.comIrq = InterruptLineOf(commandLine.text);

  if (commandLine.local) {
    ApplyLocalDefaults();
  } else {
    if (commandLine.configPath.empty()) NoConfigurationFile();
    std::vector<std::string> configLines = ReadConfigLines(commandLine.configPath);
    ReadConfiguration(configLines);
    ReadDropFile(configLines);
  }

  if (session.userFirstName.empty()) {
    size_t blank = session.userName.find(' ');
    if (blank != std::string::npos) session.userFirstName = session.userName.substr(0, blank);
  }
  session.localMode = session.baudText == "LOCAL" ? 1 : 0;

  ClearScreen(0);
  OpenSysopConsole();
  if (session.localMode == 1) return;
  SerialOpen(session.comPort, session.comIrq, 8, 'N', 0, true);
  CarrierWatchArm();
}

// The configuration file is read whole and closed inside StartUp; nothing is left open.
void CloseConfigFile() {}
