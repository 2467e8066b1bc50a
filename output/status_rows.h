#pragma once
// The sysop's two rows below the text area (24 and 25), drawn on the local page only (never sent
// to the caller), from figures the caller of these functions computes: the status line, or the
// help line of hot keys. Both leave the cursor at the output position, and note which of the two
// the rows show (OutputState::helpRowsShown).
#include <cstdint>
#include <string>

#include "session/kit_texts.h"
#include "session/sysop_switches.h"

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
  // Row 25 ("G" or "A" comes from the output's own ansiDetected)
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

void DrawStatusRows(const StatusFigures& figures);  // the status line
void DrawHelpRows(const StatusFigures& figures);    // the help line: node, keys, switches

// The run hands down the figures at each step; a clear draws the last ones it was handed as the
// status line. None handed yet (the start of a run or of a test): a clear draws no status rows.
void OutputSetStatusFigures(StatusFigures figures);
void RedrawStatusRows();  // what a clear does: the status line from the last figures handed, if any
