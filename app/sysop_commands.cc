#include "app/sysop_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "app/ledger.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/utf8.h"
#include "runtime/error_trap.h"

namespace {

// The names app/ledger.cc gives the door's files, for what is said about them.
constexpr char kLimitFileName[] = "quotar.sys";
constexpr char kLedgerFileName[] = "quotar.dat";
constexpr char kPlaceholderName[] = "Nobody";

constexpr int kDone = 0, kRefused = 1, kUsageFault = 2;

constexpr char kUsage[] =
    "Usage: quotar CONFIG-FILE [/N | /%IRQ%] [WORD...]\n"
    "       quotar LOCAL\n"
    "       quotar --ledger [--dir DIR]\n"
    "       quotar --reset NAME [--dir DIR]\n"
    "       quotar --limit N [--dir DIR]\n"
    "       quotar --monitor [NODE] [--dir MONITOR-DIR]\n"
    "       quotar --help | -h | --version\n";

constexpr char kHelpAfterUsage[] =
    "\n"
    "Commands:\n"
    "  CONFIG-FILE       the board runs the door so, in the door's folder, with the node's\n"
    "                    configuration file: line 1 the drop file's path, line 2 the board's name,\n"
    "                    lines 3 and 4 the sysop's first and last name (GTUSER.BBS: the COM port\n"
    "                    and the node on lines 5 and 6). Lines after those may be NAME=VALUE\n"
    "                    settings (below). /N or /%IRQ% names the interrupt line; the words\n"
    "                    after the path fill {1} to {9} in DOOR_COMn.\n"
    "  LOCAL             a session for the sysop, without a configuration file\n"
    "  --ledger          today's limit, the ledger's date and the callers with their visits\n"
    "  --reset NAME      gives the caller today's visits back (a name with blanks in quotes)\n"
    "  --limit N         sets the daily limit (3, 2.5, 0; a caller passes at least once a day)\n"
    "  --dir DIR         the door's folder for --ledger, --reset and --limit (default: the current\n"
    "                    one); they wait for the ledger lock as the nodes' runs do, so they are\n"
    "                    safe while nodes run\n"
    "  --monitor [NODE]  lists the doors running, or attaches to NODE's door (--dir: the\n"
    "                    monitor's folder)\n"
    "Exit status: 0 done, 1 refused (nothing written), 2 a usage fault.\n"
    "\n"
    "Settings (environment). DOOR_COMn, DOOR_COMn_TELNET, DOOR_CHARSET and DOOR_DROPFILE_FORMAT\n"
    "may also be lines NAME=VALUE of the node's configuration file, from line 5 on\n"
    "(GTUSER.BBS: 7 on), e.g. DOOR_COM1=tcp:127.0.0.1:{1}; a line there stands in for the\n"
    "environment's setting:\n"
    "  DOOR_COM1 .. DOOR_COM4  the caller's line of that COM port: stdio (the default: standard\n"
    "                          input and output), a device such as /dev/ttyS0, fd:N (an inherited\n"
    "                          socket or tty), tcp:HOST:PORT or tcp:PORT\n"
    "  DOOR_COMn_TELNET        on a socket: 1, the door speaks telnet first; 0, never (the board does\n"
    "                          the telnet); unset, once the other end speaks it\n"
    "  DOOR_CHARSET            the caller's terminal: cp437 (the default) or utf8\n"
    "  DOOR_DROPFILE_FORMAT    a description of the board's own drop file (a line number and the\n"
    "                          fact it holds, a line each); line 1 then names that file\n"
    "  DOOR_CONSOLE            the sysop's screen: none, a tty's path, or by default the terminal on\n"
    "                          standard input/output when it does not carry the caller\n"
    "  DOOR_MONITOR            none: no socket for quotar --monitor\n"
    "  DOOR_MONITOR_DIR        the folder of the monitor's sockets (default: ./monitor)\n"
    "  PCBDRIVE, PCBDIR        replace %PCBDRIVE% and %PCBDIR% in the drop file's path\n"
    "  IRQ                     the interrupt line of /%IRQ%\n"
    "  PCBDAT                  the path of PCBOARD.DAT, for PCBOARD.SYS and USERS.SYS\n"
    "  SHELL, TERM             the sysop's shell (F5) and terminal type\n"
    "  ESCDELAY                milliseconds the console waits to tell Esc from a key's sequence (40)\n"
    "\n"
    "Files, in the door's folder:\n"
    "  quotar.sys   the limit file: the daily limit, the ledger's date (make it before the first run)\n"
    "  quotar.dat   the use ledger: a record for each caller of the day\n"
    "  day.lim      the refusal flag file: the date of the last refusal\n"
    "  quotar.lck   the lock file the nodes take turns on\n"
    "  LINTEL.ERR   the error log\n"
    "\n"
    "Manual: man quotar (quotar(1)). Samples: /usr/share/doc/quotar/examples/ when installed.\n";

void Say(std::FILE* to, std::string_view text) { std::fwrite(text.data(), 1, text.size(), to); }

// One code point of UTF-8 at text[at], strictly (no overlong form, no surrogate, nothing past
// U+10FFFF); its length in size, 0 when the bytes there are no whole character.
char32_t Utf8At(std::string_view text, size_t at, size_t& size) {
  size = 0;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(at);
  if (lead < 0x80) {
    size = 1;
    return lead;
  }
  size_t length;
  char32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  size = length;
  return code;
}

void AppendEscaped(uint8_t byte, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// The sysop's own words (an option, a path, a failure's detail) in a message: in the locale's
// form, with control bytes (C0, DEL, and C1 in either form) and broken UTF-8 escaped.
std::string Printable(std::string_view text, bool utf8) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<uint8_t>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      ++at;
      continue;
    }
    size_t size = 0;
    const char32_t code = utf8 && byte >= 0x80 ? Utf8At(text, at, size) : 0;
    if (size > 0 && code >= 0xA0) {
      out.append(text.substr(at, size));
      at += size;
    } else {
      AppendEscaped(byte, out);
      ++at;
    }
  }
  return out;
}

// The forms a name the sysop typed may have in the ledger: the bytes as given, and with a UTF-8
// terminal the CP437 form of the characters shown (what --ledger printed, the pictures of
// control bytes included), so a name copied from the table finds its record.
std::vector<std::string> NameForms(std::string_view typed, bool utf8) {
  std::vector<std::string> forms{std::string(typed)};
  if (!utf8) return forms;
  std::string cp437;
  for (size_t at = 0; at < typed.size();) {
    size_t size = 0;
    const char32_t code = Utf8At(typed, at, size);
    if (size == 0) return forms;  // not UTF-8: the bytes as given only
    std::optional<uint8_t> byte = code == 0x2400 ? std::optional<uint8_t>(0) : Cp437FromUnicode(code);
    if (!byte) return forms;  // a character no CP437 name holds
    cp437 += static_cast<char>(*byte);
    at += size;
  }
  if (cp437 != typed) forms.push_back(cp437);
  return forms;
}

std::string FoldedForHint(std::string_view name) {
  size_t first = name.find_first_not_of(' ');
  size_t last = name.find_last_not_of(' ');
  std::string folded;
  if (first == std::string_view::npos) return folded;
  for (char c : name.substr(first, last - first + 1))
    folded += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return folded;
}

// How often a caller passes in a day under a limit: the door admits a caller without a record
// whatever the limit, and one with a record while its count is below the limit.
std::string PassesText(float limit) {
  const float passes = limit <= 1 ? 1 : std::ceil(limit);
  return "a caller passes " + LimitText(passes) + (passes == 1 ? " time" : " times") + " a day";
}

// A number ParseLimit took, in the limit file's form: no sign but a minus, no leading zeros, no
// trailing zeros after the point and no bare point ("+007.50" is "7.5", "-0" is "0").
std::string PlainDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const size_t point = text.find('.');
  std::string_view whole = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  while (!whole.empty() && whole.front() == '0') whole.remove_prefix(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  std::string plain = whole.empty() ? "0" : std::string(whole);
  if (!fraction.empty()) plain += "." + std::string(fraction);
  if (negative && plain != "0") plain.insert(0, "-");
  return plain;
}

bool AtTheLimit(int32_t count, float limit) { return !(static_cast<double>(count) < static_cast<double>(limit)); }

enum class Action { None, Help, Version, Ledger, Reset, Limit };

struct Request {
  Action action = Action::None;
  std::string value;  // the name of --reset, the number of --limit
  std::string dir;
  bool dirGiven = false;
  std::string fault;  // a usage fault, for the sysop
};

Request Parse(const std::vector<std::string_view>& words, bool utf8) {
  Request request;
  // Help and the version are asked for wherever they stand, and nothing else is done.
  for (std::string_view word : words) {
    if (word == "--help" || word == "-h") {
      request.action = Action::Help;
      return request;
    }
  }
  for (std::string_view word : words) {
    if (word == "--version") {
      request.action = Action::Version;
      return request;
    }
  }
  const auto command = [&](Action action) {
    if (request.action != Action::None) request.fault = "one command at a time: --ledger, --reset or --limit";
    request.action = action;
  };
  for (size_t i = 0; i < words.size() && request.fault.empty(); ++i) {
    const std::string_view word = words[i];
    std::string_view option = word, value;
    bool valueGiven = false;
    if (const size_t equals = word.find('='); word.starts_with("--") && equals != std::string_view::npos) {
      option = word.substr(0, equals);
      value = word.substr(equals + 1);
      valueGiven = true;
    }
    // The word after --reset, --limit or --dir is their value whatever it looks like ("-1").
    const auto takeValue = [&](const char* what) {
      if (!valueGiven && i + 1 >= words.size()) {
        request.fault = std::string(option) + " needs " + what;
        return false;
      }
      if (!valueGiven) value = words[++i];
      return true;
    };
    if (word == "--ledger") {
      command(Action::Ledger);
    } else if (option == "--reset") {
      if (takeValue("a caller's name")) {
        command(Action::Reset);
        request.value = value;
        if (value.empty()) request.fault = "--reset needs a caller's name";
      }
    } else if (option == "--limit") {
      if (takeValue("a number")) {
        command(Action::Limit);
        request.value = value;
      }
    } else if (option == "--dir") {
      if (takeValue("a folder")) {
        if (request.dirGiven) request.fault = "--dir given twice";
        request.dir = value;
        request.dirGiven = true;
        if (value.empty()) request.fault = "--dir needs a folder";
      }
    } else if (word.starts_with("--")) {
      request.fault = "unknown option " + Printable(word, utf8);
    } else {
      request.fault = "unexpected word \"" + Printable(word, utf8) + "\" (a name with blanks goes in quotes)";
    }
  }
  if (request.fault.empty() && request.action == Action::None)
    request.fault = "no command: --ledger, --reset NAME or --limit N";
  return request;
}

// The folder of --dir, entered for one command and left again when it ends.
class FolderVisit {
 public:
  FolderVisit() = default;
  ~FolderVisit() {
    if (back_ < 0) return;
    if (fchdir(back_) != 0) {
      // The folder the command started in has gone: there is nothing to go back to.
    }
    close(back_);
  }
  FolderVisit(const FolderVisit&) = delete;
  FolderVisit& operator=(const FolderVisit&) = delete;

  int Enter(const std::string& dir) {  // errno, or 0
    back_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (chdir(dir.c_str()) == 0) return 0;
    return errno;
  }

 private:
  int back_ = -1;
};

class LedgerCommand {
 public:
  LedgerCommand(const Request& request, const SysopTerminal& terminal) : request_(request), t_(terminal) {}

  int Run(int64_t lockWaitMs) {
    std::optional<float> newLimit;
    if (request_.action == Action::Limit) {
      newLimit = ParseLimit(request_.value);
      if (!newLimit) {
        return Refuse("not a daily limit: \"" + Printable(request_.value, t_.utf8) + "\" (a number such as 3 or 2.5)");
      }
      // The file holds a single-precision number: a limit it would round (99999999999 to
      // 99999997952) is not the one asked for.
      if (const std::string stored = LimitText(*newLimit); stored != PlainDecimal(request_.value)) {
        return Refuse("the limit file cannot hold " + Printable(request_.value, t_.utf8) + " exactly (it would hold " +
                      stored + ")");
      }
    }
    FolderVisit visit;
    if (request_.dirGiven) {
      where_ = "\"" + Printable(request_.dir, t_.utf8) + "\"";
      if (const int err = visit.Enter(request_.dir); err != 0)
        return Refuse("cannot enter the folder " + where_ + ": " + std::strerror(err));
    }
    // Looked at before the lock, whose file the lock would make in a folder that is not the door's.
    bool set_up = false;
    try {
      set_up = FileExists(kLimitFileName);
    } catch (const DoorFailure&) {
    }
    if (!set_up) {
      return Refuse(std::string("no ") + kLimitFileName + " (the limit file) in " + where_ +
                    ": not the door's folder, or the door is not set up there");
    }
    FileLock lock;
    try {
      switch (lock.Acquire(kLedgerLockFile, lockWaitMs)) {
        case LockOutcome::Acquired: break;
        case LockOutcome::Interrupted: return Refuse("interrupted while waiting for the ledger lock");
        case LockOutcome::TimedOut:
          return Refuse("the ledger is busy: a node held its lock for the whole wait; try again");
      }
    } catch (const DoorFailure& failure) {
      return Failed("lock", kLedgerLockFile, failure);
    }
    try {
      limitFile_ = ReadLimitFile();
    } catch (const DoorFailure& failure) {
      return Failed("read", kLimitFileName, failure);
    }
    today_ = ClockDateText();
    ofToday_ = limitFile_.date == today_;
    switch (request_.action) {
      case Action::Ledger: return ShowLedger();
      case Action::Reset: return Reset();
      case Action::Limit: return SetLimit(*newLimit);
      default: return kUsageFault;
    }
  }

 private:
  int Refuse(const std::string& why) {
    Say(t_.err, "quotar: " + why + "; nothing written\n");
    return kRefused;
  }
  int Failed(const char* doing, const char* file, const DoorFailure& failure) {
    std::string why = std::string("cannot ") + doing + " " + file + ": " + ErrorMessage(failure.error);
    if (!failure.detail.empty()) why += " (" + Printable(failure.detail, t_.utf8) + ")";
    return Refuse(why);
  }

  // The ledger if there is one; a failure to read it is told and ends the command (false).
  bool ReadTheLedger(bool& present) {
    present = false;
    try {
      if (!FileExists(kLedgerFileName)) return true;
      ledger_ = ReadLedger();
      present = true;
      return true;
    } catch (const DoorFailure& failure) {
      Failed("read", kLedgerFileName, failure);
      return false;
    }
  }

  std::string Shown(std::string_view stored) const { return ShownName(CallerNameFromLedger(stored), t_.utf8); }
  // A name with a blank at either end (WWIV's "SYSOP " from an empty last name) is listed in
  // quotes, so that the blank shows and the name can be typed as it is stored.
  std::string ListedName(std::string_view stored) const {
    const std::string shown = Shown(stored);
    if (!shown.empty() && shown.front() != ' ' && shown.back() != ' ') return shown;
    return "\"" + shown + "\"";
  }
  std::string DayText() const {
    return Printable(limitFile_.date, t_.utf8) + (ofToday_ ? " (today)" : ", not today (" + today_ + ")");
  }
  std::string MissingLedgerToday() const {
    return std::string("no ") + kLedgerFileName + " (the ledger) in " + where_ + ", though " + kLimitFileName +
           " dates it today: the door cannot count today's visits until " + kLimitFileName +
           " holds another date (its next run then starts a new ledger)";
  }

  int ShowLedger() {
    bool present = false;
    if (!ReadTheLedger(present)) return kRefused;
    std::string text = "Daily limit: " + LimitText(limitFile_.limit) + " (" + PassesText(limitFile_.limit) + ")\n";
    text += "Ledger of " + DayText() + "\n";
    if (!ofToday_) text += "The door's next run starts a new day, in which every caller has all of its visits.\n";
    if (!present) {
      Say(t_.out, text);
      if (ofToday_) return Refuse(MissingLedgerToday());
      Say(t_.out, std::string("No ledger yet (") + kLedgerFileName + "): the door's next run makes it.\n");
      return kDone;
    }
    text += " Visits  Caller\n";
    Say(t_.out, text);
    size_t callers = 0, atLimit = 0;
    char count[16];
    for (size_t i = 0; i < ledger_.size(); ++i) {
      const LedgerRecord record = ledger_[i];
      // The day's first record is the reset's placeholder, no caller (one of that name who
      // passed has counted it up).
      if (i == 0 && record.name == kPlaceholderName && record.count == 0) continue;
      ++callers;
      std::snprintf(count, sizeof count, "%7d", static_cast<int>(record.count));
      std::string line = std::string(count) + "  " + ListedName(record.name);
      // Another day's counts hold nobody back: the door's next run starts them afresh.
      if (ofToday_ && AtTheLimit(record.count, limitFile_.limit)) {
        line += "  (at the limit)";
        ++atLimit;
      }
      line += '\n';
      Say(t_.out, line);
    }
    std::string summary = std::to_string(callers) + (callers == 1 ? " caller" : " callers");
    if (ofToday_) summary += ", " + std::to_string(atLimit) + " at the limit";
    Say(t_.out, summary + "\n");
    return kDone;
  }

  int Reset() {
    bool present = false;
    if (!ReadTheLedger(present)) return kRefused;
    const std::string typed = "\"" + Printable(request_.value, t_.utf8) + "\"";
    if (!present && ofToday_) return Refuse(MissingLedgerToday());
    std::vector<std::string> stored;
    for (const std::string& form : NameForms(request_.value, t_.utf8)) stored.push_back(LedgerName(form));
    std::vector<size_t> matches;
    for (size_t i = 0; present && i < ledger_.size(); ++i) {
      for (const std::string& name : stored) {
        if (ledger_[i].name == name) {
          matches.push_back(i);
          break;
        }
      }
    }
    if (matches.empty())
      return Refuse("no caller " + typed + " in the ledger of " + Printable(limitFile_.date, t_.utf8) + Hint());
    const std::string shown = "\"" + Shown(ledger_[matches.front()].name) + "\"";
    if (!ofToday_) {
      Say(t_.out, shown + ": the ledger is of " + DayText() +
                      ": the door's next run starts a new day with all of the caller's visits; nothing written\n");
      return kDone;
    }
    int64_t given = 0;
    for (size_t i : matches) given += ledger_[i].count;
    const float limit = limitFile_.limit;
    std::string done;
    if (limit > 0) {
      // A count of 0 is below the limit: the caller passes as often as one new today, and the
      // record keeps its place and its date, so the table still shows who came today.
      if (given == 0) {
        Say(t_.out, shown + " has no visits today to give back; nothing written\n");
        return kDone;
      }
      for (size_t i : matches) ledger_.SetCount(i, 0);
      if (!Write(ledger_)) return kRefused;
      done = shown + ": " + std::to_string(given) + (given == 1 ? " visit" : " visits") + " of today given back (" +
             PassesText(limit) + ")\n";
    } else {
      // Under a limit of 0 or less a record holds its caller back whatever its count: only a
      // caller without one passes, so the visit comes back with the record gone.
      Ledger kept;
      size_t next = 0;
      for (size_t i = 0; i < ledger_.size(); ++i) {
        if (next < matches.size() && matches[next] == i) {
          ++next;
          continue;
        }
        const LedgerRecord record = ledger_[i];
        kept.Add(std::string(record.name), std::string(record.date), record.count);
      }
      if (!Write(kept)) return kRefused;
      done = shown + ": the record is gone, so the caller passes once more today (under a limit of " +
             LimitText(limit) + " only a caller without a record passes)\n";
    }
    Say(t_.out, done);
    return kDone;
  }

  bool Write(const Ledger& ledger) {
    try {
      WriteLedger(ledger);
      return true;
    } catch (const DoorFailure& failure) {
      Failed("write", kLedgerFileName, failure);
      return false;
    }
  }

  // Names that differ from the one typed only in case or surrounding blanks: the door tells
  // them apart, the sysop may not have.
  std::string Hint() const {
    std::vector<std::string> near;
    std::vector<std::string> typed;
    for (const std::string& form : NameForms(request_.value, t_.utf8)) typed.push_back(FoldedForHint(form));
    for (size_t i = 0; i < ledger_.size() && near.size() < 3; ++i) {
      const std::string name = CallerNameFromLedger(ledger_[i].name);
      for (const std::string& form : typed) {
        if (FoldedForHint(name) == form) {
          near.push_back("\"" + ShownName(name, t_.utf8) + "\"");
          break;
        }
      }
    }
    if (near.empty()) return "";
    std::string hint = " (names are told apart by case and blanks; the ledger has ";
    for (size_t i = 0; i < near.size(); ++i) hint += (i == 0 ? "" : ", ") + near[i];
    return hint + ")";
  }

  int SetLimit(float limit) {
    const std::string was = LimitText(limitFile_.limit);
    if (LimitText(limit) == was) {
      Say(t_.out, "Daily limit already " + was + " (" + PassesText(limit) + "); nothing written\n");
      return kDone;
    }
    // The date stays: it tells the door whether the ledger's counts are today's.
    try {
      WriteLimitFile(limit, limitFile_.date);
    } catch (const DoorFailure& failure) {
      return Failed("write", kLimitFileName, failure);
    }
    Say(t_.out, "Daily limit: " + was + " -> " + LimitText(limit) + " (" + PassesText(limit) + ")\n");
    return kDone;
  }

  const Request& request_;
  const SysopTerminal& t_;
  std::string where_ = "the current folder";
  LimitFile limitFile_;
  Ledger ledger_;
  std::string today_;
  bool ofToday_ = false;
};

bool IsCommandWord(std::string_view first) { return first.starts_with("--") || first == "-h"; }

}  // namespace

bool SysopTerminalIsUtf8() {
  // The locale's name as the C library would take it, without loading the locale: a command
  // that only prints its help opens nothing.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string lower;
    for (const char* c = value; *c; ++c) lower += (*c >= 'A' && *c <= 'Z') ? static_cast<char>(*c - 'A' + 'a') : *c;
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;
}

std::string ShownName(std::string_view cp437, bool utf8) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    const auto byte = static_cast<uint8_t>(c);
    if (utf8) {
      Utf8AppendCodePoint(byte == 0 ? U'\u2400' : Cp437ToUnicode(byte), out);
    } else if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      out += c;
    } else if (byte == '\\') {
      out += "\\\\";
    } else {
      AppendEscaped(byte, out);
    }
  }
  return out;
}

std::string CallerNameFromLedger(std::string_view stored) {
  // LedgerName's escapes: byte 127 and a letter for each byte the format cannot hold.
  struct Escape {
    char letter, byte;
  };
  static constexpr Escape kEscapes[] = {{'q', '"'}, {'r', '\r'}, {'n', '\n'}, {'z', '\x1a'}, {'d', '\x7f'}};
  std::string name;
  name.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i];
    if (c == '\x7f' && i + 1 < stored.size()) {
      for (const Escape& escape : kEscapes) {
        if (stored[i + 1] == escape.letter) {
          c = escape.byte;
          ++i;
          break;
        }
      }
    }
    name += c;
  }
  return name;
}

std::optional<float> ParseLimit(std::string_view text) {
  const auto isDigit = [&](size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  size_t at = 0;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  const size_t numberAt = at;
  size_t digits = 0;
  for (; isDigit(at); ++at) ++digits;
  if (at < text.size() && text[at] == '.') {
    for (++at; isDigit(at); ++at) ++digits;
  }
  if (at != text.size() || digits == 0) return std::nullopt;
  // Only digits and a point are left, which strtod reads as from_chars would (the sysop's commands
  // set no locale), correctly rounded; it needs no floating-point environment, so the door loads
  // no maths library. Underflow to zero is refused, as from_chars refuses it.
  const std::string digitsAndPoint(text.substr(numberAt));
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(digitsAndPoint.c_str(), &end);
  if (end != digitsAndPoint.c_str() + digitsAndPoint.size() || (errno == ERANGE && value == 0)) return std::nullopt;
  if (!std::isfinite(value) || value > std::numeric_limits<float>::max()) return std::nullopt;
  return static_cast<float>(negative ? -value : value);
}

int RunSysopCommand(const std::vector<std::string_view>& words, const SysopTerminal& terminal, int64_t lockWaitMs) {
  if (words.empty() || !IsCommandWord(words.front())) return -1;
  const Request request = Parse(words, terminal.utf8);
  if (!request.fault.empty()) {
    Say(terminal.err, "quotar: " + request.fault + "\n");
    Say(terminal.err, kUsage);
    return kUsageFault;
  }
  switch (request.action) {
    case Action::Help:
      Say(terminal.out, std::string("Quotar! ") + kQuotarVersion +
                            ": a BBS door that rations how often each caller may pass through it a day.\n\n");
      Say(terminal.out, kUsage);
      Say(terminal.out, kHelpAfterUsage);
      return kDone;
    case Action::Version: Say(terminal.out, std::string("quotar (Quotar!) ") + kQuotarVersion + "\n"); return kDone;
    default: return LedgerCommand(request, terminal).Run(lockWaitMs);
  }
}

bool IsSysopCommandLine(int argc, char** argv) { return argc >= 2 && IsCommandWord(argv[1]); }

int SysopCommandMain(int argc, char** argv) {
  // The board's command line costs the door one comparison here.
  if (!IsSysopCommandLine(argc, argv)) return -1;
  const std::vector<std::string_view> words(argv + 1, argv + argc);
  SysopTerminal terminal;
  terminal.utf8 = SysopTerminalIsUtf8();
  const int code = RunSysopCommand(words, terminal);
  // What was printed must have reached its reader (a full disk, a closed pipe): else say so.
  if (std::fflush(stdout) != 0 && code == kDone) return kRefused;
  return code;
}
