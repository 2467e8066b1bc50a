#pragma once
// The sysop's two rows (24 and 25): the status line and the help line; also where the caller's
// minutes used and time remaining are computed.
void StatusLine();
void StatusHelp();
