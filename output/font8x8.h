#pragma once
// Our own 8x8 letters for the printable ASCII codes 32..126, drawn for this door: eight bytes a
// character, top row first, the most significant bit the leftmost pixel. Other codes are blank.
#include <array>
#include <cstdint>

const std::array<uint8_t, 8>& FontGlyph(unsigned char code);
