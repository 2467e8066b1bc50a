#pragma once
// The sysop's terminal. It draws the screen model (screen.h): CP437 glyphs as Unicode, the 16 PC
// colours with blink, only from the cells, never from bytes a caller sent.
// Setting DOOR_CONSOLE: "none" draws nothing; a tty path draws there; by default the terminal
// on standard input/output when it is one and does not carry the caller.
// The drawing itself is a module of its own (doorkit-console.so, which holds the terminal
// library), loaded only when a console is opened: a run that draws no console never maps it.
// It is looked for in ../lib/doorkit/ beside the executable's folder (a door installed with the
// kit), then in the installed kit's folder when the door was built against one
// (ConsoleAddModuleFolder), then in the executable's own folder (the build folder). When it
// cannot be loaded, the door goes on with no console and one notice (ConsoleSetNoticeLog).
// The terminal's settings are saved once at open and restored by ConsoleRestore, which is
// idempotent and also runs from an atexit backstop. The sysop's keys are read here too.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"

void ConsoleOpen(bool stdioCarriesCaller);
bool ConsoleIsOpen();
void ConsoleFlush();                       // draw what changed in the model since the last flush, in one write
void ConsoleRestore();                     // the terminal as it was before the door
void ConsoleSuspend();                     // leave the terminal to a child program (the sysop's shell)
void ConsoleResume();                      // take it back; the whole screen is drawn again
int ConsoleInputFd();                      // the terminal's descriptor for key input, -1 when none
std::optional<KeyEvent> ConsoleReadKey();  // the next key, nothing when none waits
// F9, the local display: off, the terminal stops showing the page (which is kept all the same,
// and which the monitors go on showing) and shows a blank screen with a "display off" mark on
// the status row instead; on, the next flush draws the page again. On until told otherwise.
void ConsoleShowPage(bool shown);
bool ConsoleShowsPage();
// The words of that mark (the first 80 are drawn), kept like F9's setting across an open and a
// restore; the kit's run sets them from its texts. Until then: kConsoleDisplayOffMark.
inline constexpr char kConsoleDisplayOffMark[] = " Local display off   F9=Display";
void ConsoleSetDisplayOffMark(std::string_view words);
std::string_view ConsoleDisplayOffMark();

// Where the notice goes when the module cannot be loaded (once a process; the door then runs
// with no console). Default: a line on standard error.
void ConsoleSetNoticeLog(void (*log)(std::string_view text));
// The module's file name and where it is looked for, in order, for an executable at that path.
inline constexpr char kConsoleModuleName[] = "doorkit-console.so";
std::vector<std::string> ConsoleModulePaths(std::string_view executable);
// The folder of the installed kit's module, looked in after ../lib/doorkit/ (DoorMain sets it).
void ConsoleAddModuleFolder(std::string folder);
// Tests: the module file to load in place of those beside the executable ("" for those again).
// The next open tries it afresh.
void ConsoleUseModule(std::string path);

// How the terminal's characters become keys (the decoding ConsoleReadKey uses):
// a character code 0-255 in code page 437: CR and LF are Enter, BS and DEL Backspace, ESC Esc,
// the rest Char; NUL (Ctrl-Space) is no key.
std::optional<KeyEvent> ConsoleKeyOfCode(int code);
// Alt with a character (Esc then the character, or a Meta byte without its high bit): Alt-X and
// Alt-N are keys of their own, Alt with another letter is Alt and the lower-case letter;
// Alt with anything but a letter is no key.
std::optional<KeyEvent> ConsoleAltKeyOf(int ch);

// The code page 437 table the console draws with: every code shows as a printable character.
char32_t ConsoleGlyph(uint8_t code);
int ConsoleCodeOfGlyph(char32_t glyph);  // the code that shows glyph, -1 when none does
