#pragma once
// What the output layer works from: the run's records, whose display facts it reads where they
// are kept (the caller's colour and cursor positioning flags and line, the sysop's local display
// switch), and the few things the output keeps between calls. Both belong to the run: the run's
// Door is a Screens, and every output call is handed it.
// The local page (platform/screen.h) is the caller's page and is always kept, whatever
// session.sysop.screenOn says: that switch decides only whether the sysop's terminal shows it
// (the monitors always do).
#include <cstdint>
#include <optional>
#include <string>

#include "session/kit_texts.h"
#include "session/session.h"

// What the sysop's two status rows show, computed by the run (status_rows.h draws them).
struct StatusFigures {
  // Row 24
  int16_t nodeNumber = 0;
  std::string baudText;          // shown in brackets after the node
  bool errorCorrecting = false;  // an "E" after the speed: set only for a caller's line
  std::string userName;
  std::string program;  // name and version, centred
  int16_t minutesUsed = 0;
  // PCBOARD.SYS or USERS.SYS: the exit flag in column 74, the Alt-N/Alt-X keys on the help line.
  bool pcboardFamily = false;
  SysopExitFlag exitFlag = SysopExitFlag::Unset;  // Unset draws nothing there
  std::string callStartText;                      // first five characters shown
  // Row 25 ("G" or "A" comes from the caller's ansiDetected)
  std::string lastCallDate;
  int32_t securityLevel = 0;
  int16_t timesOn = 0;
  int32_t uploads = 0, downloads = 0;
  int16_t timeRemaining = 0;
  std::string clockText;  // HH:MM now
  // The help line's switches (F3, F4, F7)
  bool printerOn = false;
  bool pageBell = false;
  bool callerAlarm = false;
  StatusRowTexts labels;  // the rows' words: the run's texts
};

struct OutputState {
  int16_t cursorRow = 0, cursorColumn = 0;  // where the next text goes
  // The input line is a lone carriage return: a new line past the last row then sends no extra
  // line end (interact sets it).
  bool loneEnterTyped = false;
  // The figures of the status rows the run last handed down; a clear draws them.
  std::optional<StatusFigures> statusFigures;
  bool helpRowsShown = false;  // rows 24 and 25 show the help line, not the status line
};

struct Screens {
  Session session;
  OutputState output;
};

// A caller is on a line (not a local session): the caller's copy of every text is sent.
inline bool CallerOnLine(const Screens& screens) { return !screens.session.caller.localMode; }
// Sets the sysop's local display switch (F9) and has the sysop's terminal show the page or the
// display-off mark accordingly.
void OutputSetScreenOn(Screens& screens, bool on);
