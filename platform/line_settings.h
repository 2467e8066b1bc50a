#pragma once
// Where the caller's line of each port is and how it speaks, from the sysop's settings and what
// start-up learned from the command line and the drop file:
//   DOOR_COMn          stdio (the default), a device path, fd:N, tcp:HOST:PORT or tcp:PORT (loopback)
//   DOOR_COMn_TELNET   1: the door speaks telnet first on the line; 0: never (a board that decodes
//                      telnet itself and passes bytes 255 as data); unset: the door speaks it once
//                      the other end does (a negotiation or subnegotiation from it)
//   DOOR_CHARSET       cp437 (the default) or utf8 (utf-8): the caller's terminal (line_charset.h)
// Each setting may also come from the door's configuration file (a line NAME=VALUE), which then
// stands in for the environment. Start-up's choice replaces DOOR_COMn for its port (the setting
// with its placeholders filled, or the handle a DOOR32.SYS names). Both are the run's (its Door
// keeps a LineChoices and hands it to every question); a LineChoices{} asks the environment
// alone. The environment is read each time, so a test may change it. Telnet only ever runs on a socket. How each form
// of DOOR_COMn opens: line_transport.h.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/line_charset.h"

// The configuration file's line settings and start-up's choice of each port's line.
struct LineChoices {
  std::array<std::optional<std::string>, 5> chosen;  // ports 1..4
  std::map<std::string, std::string, std::less<>> fromFile;
};

// false: no setting of that name (the line is not one of them).
bool LineSetFromFile(LineChoices& lines, std::string_view name, std::string value);
void LineChoose(LineChoices& lines, int port, std::string setting);
// DOOR_COMn as the file or the environment gives it.
std::string LineSettingGiven(const LineChoices& lines, int port);
std::string LineSettingOf(const LineChoices& lines, int port);  // what the port's line is; "" for stdio
bool LineSettingIsStdio(const LineChoices& lines, int port);
enum class LineTelnet { Never, WhenSpoken, First };
// DOOR_COMn_TELNET: 1 First, 0 Never, unset (or unclear) WhenSpoken.
LineTelnet LineTelnetOf(const LineChoices& lines, int port);
LineCharset LineCharsetOf(const LineChoices& lines);

// A line as it is to be opened (SerialOpen): which port, and what the settings say of it now.
struct LineDescription {
  int port = 1;
  std::string setting;  // LineSettingOf: "" for stdio, a device path, fd:N, tcp:...
  LineTelnet telnet = LineTelnet::Never;
  LineCharset charset = LineCharset::Cp437;
};
LineDescription LineDescriptionOf(const LineChoices& lines, int port);

// What a descriptor a board left open is: checked with fstat, and getsockopt for a socket.
enum class HandleKind { NotOpen, Socket, ListeningSocket, Terminal, Other };
HandleKind HandleKindOf(int64_t fd);
const char* HandleKindName(HandleKind kind);  // "not open", "a socket", ... for the error log
