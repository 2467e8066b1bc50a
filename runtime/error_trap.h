#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/door_error.h"
#include "platform/failure.h"
#include "session/kit_texts.h"

// Shows and logs a kit failure and ends the door with exit code 0 (thrown as DoorExit). The
// screen's words are the run's (door.session.texts.errorScreen) where a run has begun.
[[noreturn]] void ErrorTrap(DoorError error, int16_t tag, const ErrorScreenTexts& texts = {});
[[noreturn]] void ErrorTrap(const DoorFailure& failure, const ErrorScreenTexts& texts = {});
// The error table's text, "Undefined error" for a number that is none of its rows.
std::string ErrorMessage(DoorError error);
// The error log in the current directory, and its line for an error and line tag, CR LF
// included: "Lintel: ERROR #  53  in Line 30  ON 01-31-1993 AT 12:34:56".
constexpr char kErrorLog[] = "LINTEL.ERR";
std::string ErrorLogLine(DoorError error, int16_t tag);
// A notice is no failure: what start-up chose where the sysop may want to know, e.g.
// "Lintel: NOTICE DOOR32.SYS comm type 2 handle -1: no handle: ... ON 01-31-1993 AT 12:34:56".
std::string NoticeLogLine(std::string_view text);
// Appends the notice unless the log's last line is the same notice (of any date): a board that
// writes the same DOOR32.SYS for every call gets one line, not one a call. A log that cannot be
// written is no reason to stop the door: the notice is then dropped.
void LogNoticeOnce(std::string_view text);
// The last chance in main: releases the line and the terminal, for an exit with code 255.
void EmergencyRelease();
// The local screen cleared, a bell, "ERROR!" in big blinking letters, the cursor at row 20,
// column 20 for the message: the banner of the trap and of the fatal start-up and shutdown screens.
void ShowErrorBanner(const ErrorScreenTexts& texts = {});
// The waits on the way into the trap: count seconds on the monotonic clock, ended early by a
// local key or by the board's hang-up or termination signal, and never handing the ending to
// the carrier watch (whose shutdown would write back a drop file and lose the log line).
void TrapWait(int16_t count);
