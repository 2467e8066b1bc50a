#pragma once
// The sysop's keys as the PC gave them: nothing, one character (Esc is 27), or for an extended
// key byte 0 and the key's scan code (arrows, Home, F1..F10, Alt+letters, PgUp/PgDn, Ins, Del).
// The real keyboard reads the sysop's terminal and decodes its key sequences with terminfo.
#include <string>
#include <string_view>

std::string KeyboardRead();   // "" when no key is waiting; never blocks
int KeyboardPollFd();         // -1 when there is no sysop terminal

// Test double.
void KeyboardUseFake();
void KeyboardUseReal();
void KeyboardFakePress(std::string_view pcKey);  // queued as one key: "a", "\x1b", std::string("\0H", 2)
bool KeyboardFakeHasInput();

// PC scan codes of the extended keys the door acts on.
constexpr char kScanF1 = 0x3B, kScanF2 = 0x3C, kScanF3 = 0x3D, kScanF4 = 0x3E, kScanF5 = 0x3F,
               kScanF6 = 0x40, kScanF7 = 0x41, kScanF8 = 0x42, kScanF9 = 0x43, kScanF10 = 0x44;
constexpr char kScanHome = 0x47, kScanUp = 0x48, kScanPgUp = 0x49, kScanLeft = 0x4B,
               kScanRight = 0x4D, kScanEnd = 0x4F, kScanDown = 0x50, kScanPgDn = 0x51,
               kScanInsert = 0x52, kScanDelete = 0x53;
constexpr char kScanAltX = 0x2D, kScanAltN = 0x31;
inline std::string ExtendedKey(char scan) { return std::string{'\0', scan}; }

// What the sysop's terminal gave before it is a PC key (the console reads it, KeyboardDecode
// turns it into the PC's form): a character in code page 437 (0-255), one of the named keys,
// Alt with a character (Esc then the character), or a raw byte 0x80-0xFF from a terminal whose
// Meta key sets the high bit.
enum KeyboardTermKey : int {
  kTermKeyF1 = 0x100,  // F1..F10 are kTermKeyF1 + 0..9
  kTermKeyUp = 0x110,
  kTermKeyDown,
  kTermKeyLeft,
  kTermKeyRight,
  kTermKeyHome,
  kTermKeyEnd,
  kTermKeyPgUp,
  kTermKeyPgDn,
  kTermKeyInsert,
  kTermKeyDelete,
  kTermKeyBackspace,
  kTermKeyEnter,
  kTermKeyAlt = 0x200,   // + the character
  kTermKeyMeta = 0x300,  // + the raw byte
};
std::string KeyboardDecode(int termKey);  // "" for a key the PC keyboard has no code for
