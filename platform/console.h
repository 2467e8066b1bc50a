#pragma once
// The sysop's terminal. It draws the screen model (screen.h) through ncursesw: CP437 glyphs as
// Unicode, the 16 PC colours with blink, only from the cells, never from bytes a caller sent.
// Setting DOOR_CONSOLE: "none" draws nothing; a tty path draws there; by default the terminal
// on standard input/output when it is one and does not carry the caller.
// The terminal's settings are saved once at open and restored by ConsoleRestore, which is
// idempotent and also runs from an atexit backstop. The sysop's keys are read here too.
#include <cstdint>

void ConsoleOpen(bool stdioCarriesCaller);
bool ConsoleIsOpen();
void ConsoleFlush();    // draw what changed in the model since the last flush, in one write
void ConsoleRestore();  // the terminal as it was before the door
void ConsoleSuspend();  // leave curses for a child program (the sysop's shell)
void ConsoleResume();   // back into curses; the whole screen is drawn again
int ConsoleInputFd();   // the terminal's descriptor for key input, -1 when none
int ConsoleReadKey();   // the next key as a KeyboardTermKey code (keyboard.h), -1 when none waits

// The code page 437 table the console draws with: every code shows as a printable character.
char32_t ConsoleGlyph(uint8_t code);
int ConsoleCodeOfGlyph(char32_t glyph);  // the code that shows glyph, -1 when none does
