/*
 * Answers what a port's line is and how it speaks, from a LineChoices and the environment, keeping
 * no state, so each answer is worked out afresh. File settings pass a name filter before they are
 * stored, and every lookup by name tries them before the environment. Start-up's choice overrides
 * only where the line is, not its telnet or charset. LineDescriptionOf gathers the answers for one
 * port, while HandleKindOf separately asks the kernel about a descriptor.
 */
#include "platform/line_settings.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

namespace {

std::string Lower(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool KnownName(std::string_view name) {
  if (name == "DOOR_CHARSET") return true;
  // The length test comes first so that name[8], the port digit, exists. DOOR_COM2 and
  // DOOR_COM2_TELNET pass; DOOR_COM5 fails on its digit and DOOR_COM12 on its tail "2".
  if (name.size() < 9 || !name.starts_with("DOOR_COM") || name[8] < '1' || name[8] > '4') return false;
  return name.size() == 9 || name.substr(9) == "_TELNET";
}

// The configuration file's value, else the environment's.
std::string Given(const LineChoices& lines, const std::string& name) {
  // A name present with an empty value still wins: the environment is not asked.
  if (auto it = lines.fromFile.find(name); it != lines.fromFile.end()) return it->second;
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

// nullopt covers both an unset value and an unknown word, so the caller picks the default.
std::optional<bool> Switch(const std::string& value) {
  std::string lower = Lower(value);
  if (lower == "1" || lower == "yes" || lower == "on" || lower == "true") return true;
  if (lower == "0" || lower == "no" || lower == "off" || lower == "false") return false;
  return std::nullopt;
}

bool ValidPort(int port) { return port >= 1 && port <= 4; }

}  // namespace

void LineChoose(LineChoices& lines, int port, std::string setting) {
  if (!ValidPort(port)) return;
  // The port is the index itself, so slot 0 stays unused; the check above keeps the index inside
  // the array.
  lines.chosen[static_cast<size_t>(port)] = std::move(setting);
}

bool LineSetFromFile(LineChoices& lines, std::string_view name, std::string value) {
  if (!KnownName(name)) return false;
  // A name given twice keeps its last value.
  lines.fromFile.insert_or_assign(std::string(name), std::move(value));
  return true;
}

std::string LineSettingGiven(const LineChoices& lines, int port) {
  return ValidPort(port) ? Given(lines, "DOOR_COM" + std::to_string(port)) : "";
}

std::string LineSettingOf(const LineChoices& lines, int port) {
  if (!ValidPort(port)) return "";
  const std::optional<std::string>& chosen = lines.chosen[static_cast<size_t>(port)];
  // An empty choice is still a choice: it means stdio and does not fall back to DOOR_COMn.
  std::string setting = chosen ? *chosen : LineSettingGiven(lines, port);
  // Only the comparison ignores case; a device path is returned as written.
  return Lower(setting) == "stdio" ? "" : setting;
}

// Also true for a port outside 1 to 4, whose setting is empty.
bool LineSettingIsStdio(const LineChoices& lines, int port) { return LineSettingOf(lines, port).empty(); }

// Speaking telnet first on a socket where nobody answers it (a board that does the telnet itself)
// puts the door's negotiation on the caller's screen as garbage: only the sysop's word does that.
LineTelnet LineTelnetOf(const LineChoices& lines, int port) {
  if (!ValidPort(port)) return LineTelnet::Never;
  // The condition tests whether a switch was given, not its value: "off" enters the branch and
  // yields Never, "maybe" falls through to WhenSpoken.
  if (std::optional<bool> set = Switch(Given(lines, "DOOR_COM" + std::to_string(port) + "_TELNET")))
    return *set ? LineTelnet::First : LineTelnet::Never;
  return LineTelnet::WhenSpoken;
}

LineCharset LineCharsetOf(const LineChoices& lines) { return LineCharsetNamed(Given(lines, "DOOR_CHARSET")); }

LineDescription LineDescriptionOf(const LineChoices& lines, int port) {
  return LineDescription{port, LineSettingOf(lines, port), LineTelnetOf(lines, port), LineCharsetOf(lines)};
}

HandleKind HandleKindOf(int64_t fd) {
  // Checked before the narrowing: 4294967296 would otherwise become 0 and describe standard input.
  if (fd < 0 || fd > INT_MAX) return HandleKind::NotOpen;
  const int descriptor = static_cast<int>(fd);
  struct stat st {};
  if (fstat(descriptor, &st) != 0) return HandleKind::NotOpen;
  if (S_ISSOCK(st.st_mode)) {
    int type = 0;
    socklen_t length = sizeof type;
    // A datagram socket ends here as Other, since a caller's line needs a byte stream.
    if (getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM)
      return HandleKind::Other;
    int listening = 0;
    length = sizeof listening;
    if (getsockopt(descriptor, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening)
      return HandleKind::ListeningSocket;
    return HandleKind::Socket;
  }
  if (isatty(descriptor)) return HandleKind::Terminal;
  return HandleKind::Other;
}

const char* HandleKindName(HandleKind kind) {
  switch (kind) {
    case HandleKind::NotOpen: return "not open";
    case HandleKind::Socket: return "a socket";
    case HandleKind::ListeningSocket: return "a listening socket";
    case HandleKind::Terminal: return "a terminal";
    case HandleKind::Other: return "neither a socket nor a terminal";
  }
  return "";
}
