#pragma once
// Start-up: the command line, the door configuration file, the drop file, the line.
void StartUp();
void CloseConfigFile();  // the application closes the configuration file that StartUp left open
// Opens the sysop's console once, told whether standard input/output carries the caller: it
// does unless the command line holds LOCAL as a word of its own or DOOR_COMn of the caller's
// port names another line.
// Start-up calls it at once for a LOCAL command line and after the drop file otherwise; a fatal
// screen shown before that (the error trap, a missing drop file) calls it first, so the sysop
// sees it. Until the drop file is read the caller is taken to be on COM1's line.
void OpenSysopConsole();
