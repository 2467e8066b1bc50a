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

struct Choice {
  bool made = false;
  std::string setting;
};

std::array<Choice, 5> choices;  // ports 1..4
std::map<std::string, std::string, std::less<>> fromFile;

std::string Lower(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

bool KnownName(std::string_view name) {
  if (name == "DOOR_CHARSET") return true;
  if (name.size() < 9 || !name.starts_with("DOOR_COM") || name[8] < '1' || name[8] > '4') return false;
  return name.size() == 9 || name.substr(9) == "_TELNET";
}

// The configuration file's value, else the environment's.
std::string Given(const std::string& name) {
  if (auto it = fromFile.find(name); it != fromFile.end()) return it->second;
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

std::optional<bool> Switch(const std::string& value) {
  std::string lower = Lower(value);
  if (lower == "1" || lower == "yes" || lower == "on" || lower == "true") return true;
  if (lower == "0" || lower == "no" || lower == "off" || lower == "false") return false;
  return std::nullopt;
}

bool ValidPort(int port) { return port >= 1 && port <= 4; }

}  // namespace

void LineChoose(int port, std::string setting) {
  if (!ValidPort(port)) return;
  choices[static_cast<size_t>(port)] = Choice{true, std::move(setting)};
}

bool LineSetFromFile(std::string_view name, std::string value) {
  if (!KnownName(name)) return false;
  fromFile.insert_or_assign(std::string(name), std::move(value));
  return true;
}

void LineChoicesReset() {
  choices = {};
  fromFile.clear();
}

std::string LineSettingGiven(int port) { return ValidPort(port) ? Given("DOOR_COM" + std::to_string(port)) : ""; }

std::string LineSettingOf(int port) {
  if (!ValidPort(port)) return "";
  const Choice& choice = choices[static_cast<size_t>(port)];
  std::string setting = choice.made ? choice.setting : LineSettingGiven(port);
  return Lower(setting) == "stdio" ? "" : setting;
}

bool LineSettingIsStdio(int port) { return LineSettingOf(port).empty(); }

// Speaking telnet first on a socket where nobody answers it (a board that does the telnet itself)
// puts the door's negotiation on the caller's screen as garbage: only the sysop's word does that.
LineTelnet LineTelnetOf(int port) {
  if (!ValidPort(port)) return LineTelnet::Never;
  if (std::optional<bool> set = Switch(Given("DOOR_COM" + std::to_string(port) + "_TELNET")))
    return *set ? LineTelnet::First : LineTelnet::Never;
  return LineTelnet::WhenSpoken;
}

LineCharset LineCharsetOf() { return LineCharsetNamed(Given("DOOR_CHARSET")); }

LineDescription LineDescriptionOf(int port) {
  return LineDescription{port, LineSettingOf(port), LineTelnetOf(port), LineCharsetOf()};
}

HandleKind HandleKindOf(int64_t fd) {
  if (fd < 0 || fd > INT_MAX) return HandleKind::NotOpen;
  const int descriptor = static_cast<int>(fd);
  struct stat st {};
  if (fstat(descriptor, &st) != 0) return HandleKind::NotOpen;
  if (S_ISSOCK(st.st_mode)) {
    int type = 0;
    socklen_t length = sizeof type;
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
