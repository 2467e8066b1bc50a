#include "dropfiles/gtuser.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "dropfiles/door_session.h"
#include "dropfiles/drop_file_exists.h"
#include "dropfiles/line_table.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/files.h"

// GTUSER.BBS: one line of words, read only. The words are found by their spaces, the board's
// layout fixing where each search starts:
//   level first last (unused) speed ANSI last-call limit limit HH:MM
namespace {

constexpr int16_t kTag = 45;
constexpr int16_t kErrIllegalFunctionCall = 5;

[[noreturn]] void FailLine(int16_t number, const std::string& detail) {
  throw DoorFailure{number, kTag, "GTUSER.BBS " + detail};
}

// Digits give 62 down to 53, capitals 52 down to 27, small letters 26 down to 1, anything else 63.
int32_t LevelOfCharacter(char c) {
  if (c >= '0' && c <= '9') return 62 - (c - '0');
  if (c >= 'A' && c <= 'Z') return 52 - (c - 'A');
  if (c >= 'a' && c <= 'z') return 26 - (c - 'a');
  return 63;
}

}  // namespace

void ReadGtuserBbs() {
  session.dropFileKind = kKindGtuserBbs;
  dropFileExists(session.dropFilePath, kTag);
  std::vector<std::string> read;
  try {
    read = FileReadLines(session.dropFilePath, 1);
  } catch (DoorFailure& failure) {
    if (failure.tag == 0) failure.tag = kTag;
    throw;
  }
  if (read.empty()) FailLine(kErrInputPastEnd, "is empty: " + session.dropFilePath);
  const std::string line = TrimBlanks(read[0]);

  // space[k] is the index of the k-th space (1..9); space[0] stands before the line. The
  // seventh is searched from two characters past the sixth.
  std::array<size_t, 10> space{};
  for (int k = 1; k <= 9; ++k) {
    size_t from = k == 1 ? 0 : space[k - 1] + (k == 7 ? 2 : 1);
    space[k] = line.find(' ', from);
    if (space[k] == std::string::npos)
      FailLine(kErrIllegalFunctionCall, "line has " + std::to_string(k - 1) +
                                            " of the nine spaces its layout needs");
  }
  auto word = [&](int k) {
    size_t from = k == 1 ? 0 : space[k - 1];
    return TrimBlanks(std::string_view(line).substr(from, space[k] - from));
  };

  std::string level = word(1);
  session.securityLevel = LevelOfCharacter(level.empty() ? '\0' : level[0]);
  session.userFirstName = word(2);
  session.userLastName = word(3);
  if (session.userLastName == ";") session.userLastName = " ";
  session.userName = session.userFirstName + " " + session.userLastName;

  std::string speed = word(5);
  size_t comma = speed.find(',');
  if (comma != std::string::npos) {
    session.lockedBaudText = TrimLeadingBlanks(speed.substr(0, comma));
    session.baudText = TrimTrailingBlanks(speed.substr(comma + 1));
  } else {
    session.baudText = speed;
  }
  if (speed.find("LOCAL") != std::string::npos) session.baudText = "LOCAL";
  if (word(6) == "ANSI") session.ansiOn = -1;
  session.lastCallDate = word(7);

  session.callStartText = line.substr(line.size() - std::min<size_t>(5, line.size()));
  session.callStartMinute = CallStartMinuteOf(session.callStartText);
  ClockTime now = ClockNow();
  int sinceCallStart = now.hour * 60 + now.minute - session.callStartMinute;
  if (sinceCallStart < 0) sinceCallStart += 1440;
  int limit = std::min(Int16Value(word(8)), Int16Value(word(9)));
  session.minutesLeft = ToInt16(limit - sinceCallStart);
  session.screenOn = -1;
  session.timesOn = 1;  // the file carries no count of calls
}
