#pragma once
// A board's drop file that is none of the families the kit knows, read by a description the
// sysop writes for it: one line for each line of the board's file that the door needs,
//
//   # INFO.BBS of our board
//   1 comport
//   2 speed
//   4 name
//   7 minutes
//
// the line number, a blank, the fact. The facts: name (the caller's name, the ledger's key),
// minutes or seconds (the time left), comport (COM0 to COM4, 0 to 4 or LOCAL) or handle (a
// descriptor the board left open, as DOOR32.SYS's), speed (a number or LOCAL), ansi (Y/N, 1/0,
// GR/NG, TRUE/FALSE, ...) and node. The name and the time left must be described; lines the
// description does not name are ignored; '#' starts a comment, blank lines are skipped.
// DOOR_DROPFILE_FORMAT=path, a line of the node's configuration file from line 5 on (or the
// environment), names the description; line 1 of the configuration then names the board's
// file, whatever its name. Read only: nothing is written back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/door32_sys.h"
#include "session/session.h"

inline constexpr char kDropFormatSetting[] = "DOOR_DROPFILE_FORMAT";

enum class DescribedFact { Name, Minutes, Seconds, ComPort, Handle, Speed, Ansi, Node };

struct DropDescription {
  struct Row {
    int line = 0;
    DescribedFact fact = DescribedFact::Name;
  };
  std::vector<Row> rows;  // as the description gives them
  int lastLine = 0;       // the highest line it names
};

// The description's path: the configuration's setting (lines 5 on), else the environment's; ""
// when neither names one.
std::string DropFormatPath(const std::vector<std::string>& configLines);

// Throws DropFailure DropEnd::Unfit; path is only for the message.
DropDescription ParseDropDescription(const std::vector<std::string>& lines, const std::string& path);

// Fills session.caller from the board's file at path as the description at descriptionPath says.
// A handle the file holds is handed on as DOOR32.SYS hands its own (comm type 2 for a socket, 1
// for a terminal), so that start-up puts the caller on it; nullopt when the description names no
// handle or the session is local. Throws DropFailure: DropEnd::Missing when the board's file is
// not there, DropEnd::Unfit when the description or the file does not fit.
std::optional<Door32Carried> ReadDescribedDropFile(const std::string& path, Session& session,
                                                   const std::string& descriptionPath);
