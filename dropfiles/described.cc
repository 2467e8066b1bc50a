/*
 * Reads a drop file whose layout is given by a short text of pairs such as "4 name". The path of
 * that text comes from the configuration lines or, failing them, the environment; the text is
 * parsed into rows, and each row then takes one line of the board's file and turns it into caller
 * facts in the session. The description is parsed in full before the drop file is looked at, so
 * its own faults are reported first. Rows may stand in any order, so whatever depends on several
 * of them, such as a local session, is settled after the last row.
 */
#include "dropfiles/described.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>

#include "dropfiles/drop_failure.h"
#include "dropfiles/drop_lines.h"
#include "dropfiles/line_table.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/line_settings.h"
#include "platform/process.h"
#include "session/numbers.h"

namespace {

// DOOR.SYS, the longest line family, has 52 lines; a board's own file is not expected to need more
// than a few hundred.
constexpr int kMaxLine = 999;
constexpr size_t kMaxQuoted = 24;

struct FactName {
  DescribedFact fact;
  std::string_view word;
  // Facts of one group say the same thing in two ways; a description gives one of them.
  std::string_view group;
};

// The position of a row here is also its index in seenAt while a description is parsed. The words
// must be lower case, because a typed word is lowered before it is compared. A new fact also needs
// its word in kFactList and a case in ReadDescribedDropFile.
constexpr std::array<FactName, 8> kFacts = {{
    {DescribedFact::Name, "name", "the name"},
    {DescribedFact::Minutes, "minutes", "the time left"},
    {DescribedFact::Seconds, "seconds", "the time left"},
    {DescribedFact::ComPort, "comport", "the line (comport or handle)"},
    {DescribedFact::Handle, "handle", "the line (comport or handle)"},
    {DescribedFact::Speed, "speed", "the speed"},
    {DescribedFact::Ansi, "ansi", "ANSI"},
    {DescribedFact::Node, "node", "the node"},
}};
constexpr std::string_view kFactList = "name, minutes, seconds, comport, handle, speed, ansi, node";

// Relies on every fact having a row in kFacts: the search result is dereferenced as found.
const FactName& NameOf(DescribedFact fact) {
  return *std::find_if(kFacts.begin(), kFacts.end(), [fact](const FactName& f) { return f.fact == fact; });
}

// The sysop's own text, quoted in a message that reaches the screen and the log: printable ASCII
// only, and short.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  // Where char is signed, bytes above 127 are negative and fail the first test, so they too become
  // '?'.
  for (char ch : text.substr(0, kMaxQuoted)) quoted += ch >= 32 && ch < 127 ? ch : '?';
  if (text.size() > kMaxQuoted) quoted += "...";
  return quoted + "\"";
}

std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& ch : lower)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return lower;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    // For the last word find_first_of gives npos; the minimum turns that into the line's length,
    // which also ends the loop.
    const size_t end = std::min(line.find_first_of(" \t", start), line.size());
    words.emplace_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

// A whole number: an optional sign and digits, nothing else.
std::optional<long long> WholeNumber(std::string_view text) {
  // from_chars accepts a minus sign but no plus, so the plus is dropped first.
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end must be reached: "12a" stops at the 'a' and gives nothing, as does a number too large
  // for long long.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Values out of range stick at the nearest limit: 40000 becomes 32767, where a bare cast would
// wrap to -25536.
int16_t Clamped16(long long value) { return static_cast<int16_t>(std::clamp<long long>(value, INT16_MIN, INT16_MAX)); }

// COM1 to COM4 (with or without the colon) or 1 to 4: that port; COM0, 0 and LOCAL: a local
// session (0); anything else: none.
std::optional<int16_t> PortOf(const std::string& text) {
  const std::string upper = UpperCase(text);
  if (upper == "LOCAL") return 0;
  std::string_view digits = upper;
  if (digits.starts_with("COM")) digits.remove_prefix(3);
  if (digits.ends_with(":")) digits.remove_suffix(1);
  // Exactly one digit may remain: "com2:" is cut to "2" and gives port 2, while "COM5", "12" and a
  // bare "COM" give none.
  if (digits.size() == 1 && digits[0] >= '0' && digits[0] <= '4') return static_cast<int16_t>(digits[0] - '0');
  return std::nullopt;
}

// The spellings boards use for a terminal with colour and for one without.
std::optional<bool> AnsiOf(const std::string& text) {
  const std::string upper = UpperCase(text);
  for (std::string_view yes : {"Y", "YES", "TRUE", "ON", "GR", "ANSI"})
    if (upper == yes) return true;
  for (std::string_view no : {"N", "NO", "FALSE", "OFF", "NG", "ASCII"})
    if (upper == no) return false;
  // An emulation number (DOOR32.SYS: 0 plain text, 1 and up colour) or a flag (-1 or 1 for yes).
  if (const auto number = WholeNumber(text)) return *number != 0;
  return std::nullopt;
}

[[noreturn]] void DescriptionFault(const std::string& path, const std::string& what) {
  FailDrop(DropEnd::Unfit, DoorError::MalformedFile, "Drop-file description " + path + ": " + what);
}

std::vector<std::string> ReadDescription(const std::string& path) {
  if (path.empty())
    FailDrop(DropEnd::Unfit, DoorError::MalformedFile,
             std::string("No drop-file description: set ") + kDropFormatSetting);
  try {
    // The number of lines is left open and only the bytes are bounded; a MalformedFile failure
    // from here is reported as a description that is too long.
    return FileReadLines(path, std::numeric_limits<size_t>::max(), kLineFileMaxBytes);
  } catch (const DoorFailure& failure) {
    if (failure.error == DoorError::FileNotFound) DescriptionFault(path, "not there");
    if (failure.error == DoorError::MalformedFile) DescriptionFault(path, "longer than a description can be");
    DescriptionFault(path, "cannot be read (error " + TrimmedNumber(DoorErrorNumber(failure.error)) + ")");
  }
}

// Where the board's file does not fit the description: the line, its fact and what is wrong.
struct FitCheck {
  // Both paths are held by reference, so the strings must outlive the check.
  const std::string& path;
  const std::string& descriptionPath;
  [[noreturn]] void Fail(const DropDescription::Row& row, const std::string& what) const {
    Fail("line " + TrimmedNumber(row.line) + " (" + std::string(NameOf(row.fact).word) + ") " + what);
  }
  [[noreturn]] void Fail(const std::string& what) const {
    FailDrop(DropEnd::Unfit, DoorError::MalformedFile,
             path + " does not fit its description " + descriptionPath + ": " + what);
  }
};

}  // namespace

std::string DropFormatPath(const std::vector<std::string>& configLines) {
  // The search starts at the fifth configuration line. The first match wins even when its value is
  // blank: the result is then empty and the environment is not asked.
  for (size_t n = 4; n < configLines.size(); ++n) {
    const std::string& text = configLines[n];
    const size_t equals = text.find('=');
    if (equals != std::string::npos && UpperCase(TrimBlanks(text.substr(0, equals))) == kDropFormatSetting)
      return TrimBlanks(text.substr(equals + 1));
  }
  return TrimBlanks(ProcessGetEnv(kDropFormatSetting));
}

// Rows keep the order of the description, and lastLine is the highest drop-file line named. A
// description that gets through has a name and exactly one form of the time left, and no drop-file
// line or group of facts appears twice.
DropDescription ParseDropDescription(const std::vector<std::string>& lines, const std::string& path) {
  DropDescription description;
  std::array<int, kFacts.size()> seenAt{};  // the description line of each fact given
  // Indexed by drop-file line from 1, hence the extra slot. Both tables store description lines
  // counted from 1, so 0 can mean "not described yet".
  std::vector<int> lineUsedAt(kMaxLine + 1, 0);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string at = "line " + TrimmedNumber(static_cast<long long>(n + 1)) + ": ";
    // Cuts a comment off. Without a '#' find gives npos and substr keeps the whole line.
    const std::string text = lines[n].substr(0, lines[n].find('#'));
    const std::vector<std::string> words = Words(text);
    if (words.empty()) continue;
    if (words.size() != 2)
      DescriptionFault(path, at + "write a line number and a fact, e.g. \"4 name\"; not " + Quoted(TrimBlanks(text)));
    const std::optional<long long> line = WholeNumber(words[0]);
    if (!line || *line < 1 || *line > kMaxLine)
      DescriptionFault(path, at + Quoted(words[0]) + " is no line number (1 to " + TrimmedNumber(kMaxLine) + ")");
    const std::string word = LowerCase(words[1]);
    const auto fact = std::find_if(kFacts.begin(), kFacts.end(), [&](const FactName& f) { return f.word == word; });
    if (fact == kFacts.end())
      DescriptionFault(path, at + Quoted(words[1]) + " is no fact (" + std::string(kFactList) + ")");
    // Compares groups, not facts, so "9 minutes" after "7 seconds" is refused just as a second
    // "seconds" would be.
    for (size_t f = 0; f < kFacts.size(); ++f)
      if (seenAt[f] != 0 && kFacts[f].group == fact->group)
        DescriptionFault(path,
                         at + std::string(fact->group) + " is described already, on line " + TrimmedNumber(seenAt[f]));
    const int number = static_cast<int>(*line);
    if (lineUsedAt[number] != 0)
      DescriptionFault(path, at + "line " + TrimmedNumber(number) + " of the drop file is described already, on line " +
                                 TrimmedNumber(lineUsedAt[number]));
    seenAt[static_cast<size_t>(fact - kFacts.begin())] = static_cast<int>(n + 1);
    lineUsedAt[number] = static_cast<int>(n + 1);
    description.rows.push_back({number, fact->fact});
    description.lastLine = std::max(description.lastLine, number);
  }
  const auto described = [&](DescribedFact fact) {
    return std::any_of(description.rows.begin(), description.rows.end(),
                       [fact](const DropDescription::Row& row) { return row.fact == fact; });
  };
  if (!described(DescribedFact::Name)) DescriptionFault(path, "no line holds the name (e.g. \"4 name\")");
  if (!described(DescribedFact::Minutes) && !described(DescribedFact::Seconds))
    DescriptionFault(path, "no line holds the time left (e.g. \"7 minutes\" or \"7 seconds\")");
  return description;
}

// Returns the comm type and handle when the description names a handle and the session is not
// local, otherwise nothing. Caller facts are written row by row, so a row that does not fit leaves
// the earlier ones already set.
std::optional<Door32Carried> ReadDescribedDropFile(const std::string& path, Session& session,
                                                   const std::string& descriptionPath) {
  const DropDescription description = ParseDropDescription(ReadDescription(descriptionPath), descriptionPath);
  RequireDropFile(path);
  // Nothing past the last described line is needed. The count check below ensures that each row's
  // line was really in the file.
  const DropLines lines = ReadDropLines(path, static_cast<size_t>(description.lastLine), true);
  const FitCheck fit{path, descriptionPath};
  if (lines.count < static_cast<size_t>(description.lastLine))
    fit.Fail("it has " + TrimmedNumber(static_cast<long long>(lines.count)) + (lines.count == 1 ? " line" : " lines") +
             ", the description names line " + TrimmedNumber(description.lastLine));

  CallerFacts& caller = session.caller;
  // These defaults stand for facts the description leaves out; the rows below overwrite them.
  caller.comPort = 1;  // no port described: the caller is on COM1's line
  caller.baudText = "0";
  caller.ansiOn = true;  // callers' terminals take colour unless the file says otherwise
  caller.nodeNumber = 1;
  bool local = false;
  std::optional<Door32Carried> handle;
  for (const DropDescription::Row& row : description.rows) {
    const std::string& text = lines[static_cast<size_t>(row.line)];
    const std::optional<long long> number = WholeNumber(text);
    switch (row.fact) {
      case DescribedFact::Name:
        if (text.empty()) fit.Fail(row, "is empty");
        caller.userName = text;
        break;
      case DescribedFact::Minutes:
      case DescribedFact::Seconds:
        if (!number) fit.Fail(row, "is not a whole number");
        // Seconds are divided before clamping: 40000 seconds give 666 minutes, where clamping
        // first would give 546. The division drops the remainder, so 59 seconds count as 0
        // minutes.
        caller.minutesLeft = Clamped16(row.fact == DescribedFact::Seconds ? *number / 60 : *number);
        break;
      case DescribedFact::ComPort: {
        const std::optional<int16_t> port = PortOf(text);
        if (!port) fit.Fail(row, "is no COM port (COM0 to COM4, 0 to 4 or LOCAL)");
        caller.comPortText = text;
        caller.comPort = *port;
        // Once set, local stays set: a speed of LOCAL makes the session local even if another row
        // names COM2.
        local = local || *port == 0;
        break;
      }
      case DescribedFact::Handle: {
        if (!number) fit.Fail(row, "is not a whole number");
        // Every negative number becomes -1, and one too large for 32 bits becomes INT32_MAX.
        const auto fd = static_cast<int32_t>(std::clamp<long long>(*number, -1, INT32_MAX));
        // A socket is DOOR32.SYS's comm type 2, a terminal its type 1.
        handle = Door32Carried{HandleKindOf(fd) == HandleKind::Terminal ? int16_t{1} : int16_t{2}, fd};
        break;
      }
      case DescribedFact::Speed:
        if (UpperCase(text) == "LOCAL") {
          local = true;
        } else {
          // "38400", "38400 BAUD,N,8,1": the number at its start.
          const size_t digits = text.find_first_not_of("0123456789");
          // digits is the index of the first non-digit: 0 means no number at the start. For
          // "38400" alone it is npos, and substr then takes the whole text.
          if (digits == 0 || text.empty()) fit.Fail(row, "is no speed (a number or LOCAL)");
          caller.baudText = text.substr(0, digits);
        }
        break;
      case DescribedFact::Ansi: {
        const std::optional<bool> ansi = AnsiOf(text);
        if (!ansi) fit.Fail(row, "says neither yes nor no (Y or N, 1 or 0, GR or NG, TRUE or FALSE)");
        caller.ansiOn = *ansi;
        break;
      }
      case DescribedFact::Node:
        if (!number) fit.Fail(row, "is not a whole number");
        // Clamped to 16 bits first, then raised to at least 1, so 0 and negative numbers give node
        // 1.
        caller.nodeNumber = std::max<int16_t>(1, Clamped16(*number));
        break;
    }
  }
  // Copied before a local session replaces baudText, so the locked speed keeps the number read, or
  // "0" when there was none.
  caller.lockedBaudText = caller.baudText;
  // Overrides whatever the port, speed and handle rows set, in whichever order they came; with the
  // handle dropped, the caller of this function gets nothing back.
  if (local) {
    caller.comPort = 0;
    caller.localMode = true;
    caller.baudText = "LOCAL";
    handle.reset();
  }
  session.sysop.screenOn = true;
  // No call start or count of calls: the time of day and 1, as for the other families without them.
  CallStartNow(caller);
  caller.timesOn = 1;
  return handle;
}
