#pragma once
// The sysop's hot keys at the local keyboard, acted on by every pass of GetInput.
#include <cstdint>

// Key codes as KeyCode gives them: the character, or the PC scan code times 256.
constexpr int16_t kKeyEsc = 27;
constexpr char kEscapeChar = 27;  // what the sysop's Esc leaves in inputResult during a chat
constexpr int16_t kKeyUp = 0x4800, kKeyDown = 0x5000, kKeyLeft = 0x4B00, kKeyRight = 0x4D00;
constexpr int16_t kKeyHome = 0x4700;
constexpr int16_t kKeyF3 = 0x3D00, kKeyF4 = 0x3E00, kKeyF5 = 0x3F00, kKeyF7 = 0x4100, kKeyF8 = 0x4200,
                  kKeyF9 = 0x4300, kKeyF10 = 0x4400;
constexpr int16_t kKeyAltX = 0x2D00, kKeyAltN = 0x3100;

// Acts on a local key. Returns true when the key ends the current input: the sysop's Esc in a
// chat, which leaves the escape character alone in inputResult.
bool HotKey(int16_t code);
// F9: the local display off, or on again with its status rows.
void DisplaySwitch();
