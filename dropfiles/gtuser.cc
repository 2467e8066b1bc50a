#include "dropfiles/gtuser.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dropfiles/line_table.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/files.h"

// GTUSER.BBS: one line of words, read only. The words are found by their spaces, the board's
// layout fixing where each search starts:
//   level first last (unused) speed ANSI last-call limit limit HH:MM
namespace {

[[noreturn]] void FailLine(DoorError error, const std::string& detail) {
  throw DoorFailure{error, 0, "GTUSER.BBS " + detail};
}

// Digits give 62 down to 53, capitals 52 down to 27, small letters 26 down to 1, anything else 63.
int32_t LevelOfCharacter(char c) {
  if (c >= '0' && c <= '9') return 62 - (c - '0');
  if (c >= 'A' && c <= 'Z') return 52 - (c - 'A');
  if (c >= 'a' && c <= 'z') return 26 - (c - 'a');
  return 63;
}

// The file has no port or node of its own: configuration lines 5 and 6 give them.
void TakePortAndNode(const std::vector<std::string>& configLines, CallerFacts& caller) {
  caller.comPortText = configLines.size() >= 5 ? configLines[4] : std::string();
  int16_t port = configLines.size() >= 5 ? Int16Value(configLines[4]) : 0;
  int16_t node = configLines.size() >= 6 ? Int16Value(configLines[5]) : 0;
  caller.comPort = port < 1 ? 1 : port;
  caller.nodeNumber = node < 1 ? 1 : node;
}

}  // namespace

void ReadGtuserBbs(const std::string& path, Session& session, const std::vector<std::string>& configLines) {
  CallerFacts& caller = session.caller;
  TakePortAndNode(configLines, caller);
  RequireDropFile(path);
  std::vector<std::string> read = FileReadLines(path, 1, kDropLineFileMaxBytes);
  if (read.empty()) FailLine(DoorError::InputPastEnd, "is empty: " + path);
  const std::string line = TrimBlanks(read[0]);

  // space[k] is the index of the k-th space (1..9); space[0] stands before the line. The
  // seventh is searched from two characters past the sixth.
  std::array<size_t, 10> space{};
  for (int k = 1; k <= 9; ++k) {
    size_t from = k == 1 ? 0 : space[k - 1] + (k == 7 ? 2 : 1);
    space[k] = line.find(' ', from);
    if (space[k] == std::string::npos)
      FailLine(DoorError::IllegalFunctionCall,
               "line has " + std::to_string(k - 1) + " of the nine spaces its layout needs");
  }
  auto word = [&](int k) {
    size_t from = k == 1 ? 0 : space[k - 1];
    return TrimBlanks(std::string_view(line).substr(from, space[k] - from));
  };

  std::string level = word(1);
  caller.securityLevel = LevelOfCharacter(level.empty() ? '\0' : level[0]);
  caller.userFirstName = word(2);
  caller.userLastName = word(3);
  if (caller.userLastName == ";") caller.userLastName = " ";
  caller.userName = caller.userFirstName + " " + caller.userLastName;

  std::string speed = word(5);
  size_t comma = speed.find(',');
  if (comma != std::string::npos) {
    caller.lockedBaudText = TrimLeadingBlanks(speed.substr(0, comma));
    caller.baudText = TrimTrailingBlanks(speed.substr(comma + 1));
  } else {
    caller.baudText = speed;
  }
  if (speed.find("LOCAL") != std::string::npos) caller.baudText = "LOCAL";
  if (word(6) == "ANSI") caller.ansiOn = true;
  caller.lastCallDate = word(7);

  caller.callStartText = line.substr(line.size() - std::min<size_t>(5, line.size()));
  caller.callStartMinute = CallStartMinuteOf(caller.callStartText);
  ClockTime now = ClockNow();
  int sinceCallStart = now.hour * 60 + now.minute - caller.callStartMinute;
  if (sinceCallStart < 0) sinceCallStart += 1440;
  int limit = std::min(Int16Value(word(8)), Int16Value(word(9)));
  caller.minutesLeft = ToInt16(limit - sinceCallStart);
  session.sysop.screenOn = true;
  caller.timesOn = 1;  // the file carries no count of calls
}
