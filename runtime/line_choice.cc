#include "runtime/line_choice.h"

#include "platform/failure.h"
#include "platform/files.h"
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

void TakeLineSettings(LineChoices& lines, const std::vector<std::string>& configLines) {
  for (size_t n = 4; n < configLines.size(); ++n) {
    const std::string& text = configLines[n];
    const size_t equals = text.find('=');
    if (equals == std::string::npos) continue;
    LineSetFromFile(lines, UpperCase(TrimBlanks(text.substr(0, equals))), TrimBlanks(text.substr(equals + 1)));
  }
}

void ChooseLinesFromCommandLine(LineChoices& lines, const std::vector<std::string>& arguments) {
  for (int port = 1; port <= 4; ++port) {
    std::string setting = LineSettingGiven(lines, port);
    std::string filled = FillPlaceholders(setting, arguments);
    if (filled != setting) LineChoose(lines, port, filled);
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
    line.notice = handleText + " is " + HandleKindName(kind) + ": the caller is on it";
    return line;
  }
  std::string why;
  if (commType == 0) why = "no handle";  // a board's caller on standard input/output
  else if (commType != 1 && commType != 2) why = "comm type is neither 1 nor 2";
  else if (handle <= 0) why = "no handle";
  else why = std::string("handle is ") + HandleKindName(kind) + (commType == 2 ? ", not a socket" : ", not a terminal");
  const std::string where = fallback.empty() ? "stdio" : fallback;
  line.notice = handleText + ": " + why + ": the caller is on DOOR_COM" + std::to_string(port) + " (" + where + ")";
  return line;
}

namespace {

constexpr std::string_view kChoiceNoticeStart = "Lintel: NOTICE DOOR32.SYS ";
// The log's tail that is searched for the last choice notice: some dozens of lines.
constexpr uint64_t kLogTailBytes = 8192;

// Whether the log's last line-choice notice, whatever was logged after it, is this one.
bool LastChoiceNoticeIs(std::string_view line) {
  if (!FileExists(kErrorLog)) return false;
  FileReader log(kErrorLog);
  const uint64_t size = log.Size();
  const uint64_t from = size > kLogTailBytes ? size - kLogTailBytes : 0;
  const std::string tail = log.ReadAt(from, static_cast<size_t>(size - from));
  // The date and time at the end have a fixed width: the rest must be the same.
  constexpr size_t kWhen = std::string_view(" ON 01-31-1993 AT 12:34:56\r\n").size();
  size_t end = tail.size();
  while (end > 0) {
    const size_t newline = end >= 2 ? tail.rfind('\n', end - 2) : std::string::npos;
    const size_t start = newline == std::string::npos ? 0 : newline + 1;
    if (start == 0 && from > 0) return false;  // cut by the tail: not a whole line
    const std::string_view last = std::string_view(tail).substr(start, end - start);
    if (last.starts_with(kChoiceNoticeStart)) {
      return last.size() == line.size() && line.size() > kWhen &&
             last.substr(0, last.size() - kWhen) == line.substr(0, line.size() - kWhen);
    }
    end = start;
  }
  return false;
}

// The choice is noted once while it stays the same, across runs and whatever else is logged
// between them: a board that writes the same DOOR32.SYS for every call gets one line.
void LogChoiceNotice(const std::string& text) {
  const std::string line = NoticeLogLine(text);
  try {
    if (!LastChoiceNoticeIs(line)) FileAppend(kErrorLog, line);
  } catch (const DoorFailure&) {
    // A log that cannot be read or written is no reason to stop the door: the notice is dropped.
  }
}

}  // namespace

void ChooseDoor32Line(LineChoices& lines, int16_t commType, int64_t handle, int port) {
  // The line as the sysop set it, placeholders and all: the port a board puts on each call's
  // command line is no new choice (ENiGMA's socket mode gives a new one every call).
  std::string given = LineSettingGiven(lines, port);
  if (UpperCase(given) == "STDIO") given.clear();
  Door32Line line = DecideDoor32Line(commType, handle, HandleKindOf(handle), port, given);
  if (line.useHandle) LineChoose(lines, port, "fd:" + std::to_string(handle));
  LogChoiceNotice(line.notice);
}
