#pragma once
#include <cstdint>
#include <string>

// Shows and logs a kit failure and ends the door with exit code 0 (thrown as DoorExit).
[[noreturn]] void ErrorTrap(int16_t number, int16_t tag);
std::string ErrorMessage(int16_t number);
// The error log in the current directory, and its line for an error number and line tag, CR LF
// included: "Lintel: ERROR #  53  in Line 30  ON 01-31-1993 AT 12:34:56".
constexpr char kErrorLog[] = "LINTEL.ERR";
std::string ErrorLogLine(int16_t number, int16_t tag);  // the table's text, "Undefined error" when unknown
// The last chance in main: releases the line and the terminal, for an exit with code 255.
void EmergencyRelease();
// The local screen cleared, a bell, "ERROR!" in big blinking letters, the cursor at row 20,
// column 20 for the message: the banner of the trap and of the fatal start-up and shutdown screens.
void ShowErrorBanner();
// The waits on the way into the trap: count seconds as WaitSecondsOrKey counts them, ended early
// by a local key or by the board's hang-up or termination signal, and never handing the ending
// to the carrier watch (whose shutdown would write back a drop file and lose the log line).
void TrapWait(int16_t count);
