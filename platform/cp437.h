#pragma once
// Code page 437 and Unicode. Cp437ToUnicode gives the glyph a PC showed for a code: the control
// range 1-31 and 127 as their pictures (1 a smiling face U+263A, 13 a note U+266A, 127 a house
// U+2302), code 0 blank (U+0020). Cp437FromUnicode is the reverse lookup: ASCII and the C0
// controls U+0000-U+001F, U+007F are their own codes, every glyph of the table its code, and a
// few look-alikes the PC glyph stood for (beta for the sharp s at 225, the ohm sign for omega at
// 234, the micro sign's Greek twin at 230 ...). No state; constexpr tables only.
#include <cstdint>
#include <optional>

char32_t Cp437ToUnicode(uint8_t code);
// The whole table, 256 glyphs by code (the console hands it to its drawing back end).
const char32_t* Cp437Glyphs();
std::optional<uint8_t> Cp437FromUnicode(char32_t codePoint);  // nothing: no CP437 form
// The code a typed character beyond ASCII (U+0080 on) gives, at either end of the door: its CP437
// code from 128 up, or '?' for one with no form there and for the picture of a control (a typed
// arrow U+2190 would otherwise be ESC, a note U+266A an Enter).
char Cp437OfTyped(char32_t codePoint);
