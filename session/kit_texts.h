#pragma once
// Every text the kit shows the caller or the sysop, in one table whose defaults are the kit's own
// wording. A door replaces any of them (a door in another language, a board's own wording) in
// DoorProgram::texts before its run starts, or in door.session.texts at any step of its body
// (after the drop file told it the caller's language, say).
//
// A text with a figure in it is a template: the figure's name between two '%' ("%TIME%") stands
// where the figure goes, so a translation may put it anywhere or leave it out. Texts shown
// through DisplayText take the colour markup. What the error log and the drop files hold is no
// text of this table: boards and sysops' tools read those.
#include <string>
#include <string_view>

// The sysop's two rows (24 and 25). The figures go at fixed columns beside the labels, so a
// replaced label fits the width of the one it replaces.
struct StatusRowTexts {
  std::string security = "Sec(0)=";   // row 25, column 15, the security level after it
  std::string timesOn = "Times On=";  // row 25, column 27, the count after it
  std::string upDown = "  Up:Dn=";    // uploads ":" downloads after it
  std::string helpKey = "HOME=Help";  // row 25, column 60
  // The help line's keys on row 24 after the node (CP437 24 to 27 are the arrow keys' glyphs):
  // the PCBoard families', with the exit flag's keys, and every other family's.
  std::string pcboardKeys = std::string("ALT-N = NEXT   ALT-X = DOS    ") + '\x18' + " = Time+   " + '\x19' +
                            " = Time-   " + '\x1a' + " = Level+   " + '\x1b' + " = Level-";
  std::string keys = std::string(" ") + '\x18' + " = Add Time     " + '\x19' + " = Subtract Time     " + '\x1a' +
                     " = Add Level     " + '\x1b' + " = Subtract Level ";
  // Row 25 of the help line: the three switches' settings go into its first three "[ ]", in the
  // order F3, F4, F7.
  std::string functionKeys = "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat";
  std::string switchOn = "Y";
  std::string switchOff = "N";
  // Row 24 of the sysop's terminal while F9 has the local display off (the first 80 are drawn).
  std::string displayOff = " Local display off   F9=Display";
};

// The page prompt of a shown file. The keys answer without regard to case; Enter and the space
// bar always turn the page. While the file scrolls the stop keys (and Ctrl-C, Ctrl-K, Ctrl-X)
// break it off.
struct MorePromptTexts {
  std::string prompt = "More? (Y)es, (N)o, (C)ontinuous";
  std::string nextKeys = "Y";
  std::string stopKeys = "NQ";
  std::string nonstopKeys = "C";
};

// The error screen on the sysop's console: the banner in big letters, then the error's own
// message and the closing word; and the fatal screens that share its banner.
struct ErrorScreenTexts {
  std::string banner = "ERROR!";  // drawn 8 by 8 from column 20: at most 7 characters fit
  std::string aborting = "  Aborting.......";
  std::string writeFailed = "Error writing System File!!";  // no drop file was read to write back
  // Start-up's: no configuration file named, the drop file missing, a file it needs unreadable
  // (FILE: its name), and the caller's line for a drop file that does not fit the sysop's
  // description of it.
  std::string noConfiguration = "No Configuration file has been specified!";
  std::string readFailed = "Error reading System File!!";
  std::string companionUnreadable = "Error reading %FILE%";
  std::string dropFileUnfit = "Configuration error!  The drop file does not fit its description.";
  // Both screens' for a drop file of no family the kit knows; FAMILIES: the families' file
  // names, over two lines, the last after "or".
  std::string unknownDropFile =
      "Configuration error!  You must specify the path to one of the following:\r\n%FAMILIES%.";
};

struct KitTexts {
  // The continue prompt on row 23, centred; "%}...}" shows ENTER blinking in white.
  std::string continuePrompt = " Press <%}ENTER}> to Continue ";
  MorePromptTexts more;

  // The sysop's shell and chat, on both screens.
  std::string shellLeft = "Sysop has exited to DOS ...";
  std::string shellBack = "I'm back. Thanks for waiting!";
  std::string chatStarted = "Sysop CHAT active at %TIME%";  // TIME: HH:MM
  std::string chatEnded = "Sysop CHAT ended at %TIME%";
  // On the status row after F5 from a monitor, until the rows' next refresh.
  std::string shellOnlyAtConsole = " F5: the sysop's shell runs only at the door's console";

  // The endings of CheckTime. MINUTES: the limit in minutes and hundredths, "4.0", "1.50".
  std::string keyboardTimeout = "Keyboard timeout after %MINUTES% minutes . . .";
  std::string timeExpired = "Sorry, but your time has expired!";

  // The farewell: PROGRAM is the door's name (in light red by its '^' pair), BBS the board's
  // name without blanks at its ends (light magenta by its '|' pair).
  std::string farewellThanks = "Thank you for using ^%PROGRAM%^";
  std::string farewellReload = "Please wait while |%BBS%| reloads.";
  // The sysop's console at the end of a LOCAL command line's run, on a line of its own.
  std::string returningToDos = "Returning you to DOS";

  // The sysop's console when the caller hangs up: the two parts of one line, in light red and
  // light cyan; BBS is the board's name as the drop file gave it.
  std::string carrierLost = "Carrier lost ...";
  std::string carrierLoading = " Loading %BBS%";

  ErrorScreenTexts errorScreen;
  StatusRowTexts statusRows;
};

// The text with every "%NAME%" of the given name replaced by value. The value is not searched
// again, so a board's name that holds "%BBS%" is shown as it is.
std::string FillText(std::string_view text, std::string_view name, std::string_view value);
