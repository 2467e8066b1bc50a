#pragma once
// Which line the caller is on, settled at start-up before the line opens: the DOOR_COMn setting
// with its placeholders filled from the command line, and for a DOOR32.SYS caller the handle the
// board left open when it really is one.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/line_settings.h"

// {1} to {9} in a setting are the words after the configuration path, so that a board's port
// on the command line reaches DOOR_COMn=tcp:127.0.0.1:{1} without a wrapper. A placeholder with
// no word behind it is left empty (the line then fails as a bad setting, in the error log).
std::string FillPlaceholders(std::string_view setting, const std::vector<std::string>& arguments);
// Lines 5 on of the configuration file that read NAME=VALUE for a line setting (DOOR_COM1=...,
// DOOR_COM1_TELNET=1, DOOR_CHARSET=utf8) stand in for the environment's. Other lines are left to
// the families that read them (GTUSER.BBS: lines 5 and 6).
void TakeLineSettings(LineChoices& lines, const std::vector<std::string>& configLines);
// For each port whose DOOR_COMn holds a placeholder: the filled setting becomes its line.
void ChooseLinesFromCommandLine(LineChoices& lines, const std::vector<std::string>& arguments);

// DOOR32.SYS line 1 (0 local, 1 serial, 2 telnet) and line 2 (the handle).
struct Door32Line {
  bool useHandle = false;  // the caller is on the handle itself (fd:N)
  std::string notice;      // for the error log: what was chosen and why
};
// Comm type 0 (Synchronet and WWIV for a caller on standard input/output) names no handle. A
// socket of comm type 2 speaks telnet only as DOOR_COMn_TELNET says (line_settings.h): boards
// that pass their own socket do the telnet themselves.
// kind: what the handle is (HandleKindOf); fallback: the port's line as set (for the notice) when
// the handle is not used.
Door32Line DecideDoor32Line(int16_t commType, int64_t handle, HandleKind kind, int port, const std::string& fallback);
// Decides, makes the choice the port's line and notes it in the error log once while the choice
// stays the same: the log's last such notice is compared, whatever came after it, and the line
// is named as set (tcp:127.0.0.1:{1}), not with the port each call fills in.
void ChooseDoor32Line(LineChoices& lines, int16_t commType, int64_t handle, int port);
