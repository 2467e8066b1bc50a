/*
 * Settles each port's line as text and flags and passes the result to LineSetFromFile or
 * LineChoose, without opening a line itself. The order of calls matters: settings from the
 * configuration file go in first, so that their placeholders can be filled from the command line,
 * and the DOOR32.SYS decision comes last, with the port's setting as its fallback.
 */
#include "runtime/line_choice.h"

#include "runtime/error_trap.h"
#include "session/numbers.h"

std::string FillPlaceholders(std::string_view setting, const std::vector<std::string>& arguments) {
  std::string filled;
  for (size_t at = 0; at < setting.size(); ++at) {
    // Only a complete {1} to {9} matches; {0}, {12} or an unclosed {1 is copied as written.
    // Inserted words are not scanned again.
    if (setting[at] == '{' && at + 2 < setting.size() && setting[at + 1] >= '1' && setting[at + 1] <= '9' &&
        setting[at + 2] == '}') {
      size_t index = static_cast<size_t>(setting[at + 1] - '1');
      if (index < arguments.size()) filled += arguments[index];
      // With the loop's own step this passes the closing brace: from 0, {1} resumes at 3.
      at += 2;
      continue;
    }
    filled += setting[at];
  }
  return filled;
}

void TakeLineSettings(const std::vector<std::string>& configLines) {
  for (size_t n = 4; n < configLines.size(); ++n) {
    const std::string& text = configLines[n];
    // The first equals sign splits the line, so a value may hold more of them.
    const size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    LineSetFromFile(UpperCase(TrimBlanks(text.substr(0, equals))), TrimBlanks(text.substr(equals + 1)));
  }
}

void ChooseLinesFromCommandLine(const std::vector<std::string>& arguments) {
  for (int port = 1; port <= 4; ++port) {
    std::string setting = LineSettingGiven(port);
    std::string filled = FillPlaceholders(setting, arguments);
    // Unchanged text means nothing was filled, and the port keeps its setting.
    if (filled != setting) LineChoose(port, filled, false);
  }
}

Door32Line DecideDoor32Line(int16_t commType, int64_t handle, HandleKind kind, int port, const std::string& fallback) {
  Door32Line line;
  const std::string handleText =
      "DOOR32.SYS comm type " + std::to_string(commType) + " handle " + std::to_string(handle);
  const HandleKind wanted = commType == 2 ? HandleKind::Socket : HandleKind::Terminal;
  // 0 is standard input, which the port's own line (stdio by default) already covers.
  if ((commType == 1 || commType == 2) && handle > 0 && kind == wanted) {
    line.useHandle = true;
    line.telnet = commType == 2;
    line.notice = handleText + " is " + HandleKindName(kind) + ": the caller is on it";
    return line;
  }
  std::string why;
  // The first failed test gives the reason: type 0 with handle -1 reports the comm type.
  if (commType != 1 && commType != 2) why = "comm type is neither 1 nor 2";
  else if (handle <= 0) why = "no handle";
  else why = std::string("handle is ") + HandleKindName(kind) + (commType == 2 ? ", not a socket" : ", not a terminal");
  const std::string where = fallback.empty() ? "stdio" : fallback;
  line.notice = handleText + ": " + why + ": the caller is on DOOR_COM" + std::to_string(port) + " (" + where + ")";
  return line;
}

void ChooseDoor32Line(int16_t commType, int64_t handle, int port) {
  Door32Line line = DecideDoor32Line(commType, handle, HandleKindOf(handle), port, LineSettingOf(port));
  if (line.useHandle) LineChoose(port, "fd:" + std::to_string(handle), line.telnet);
  LogNoticeOnce(line.notice);
}
