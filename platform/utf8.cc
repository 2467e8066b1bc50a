#include "platform/utf8.h"

#include <array>

#include "platform/cp437.h"

namespace {

// The controls a caller's terminal acts on, sent as themselves (see utf8.h).
constexpr bool PassesAsControl(uint8_t code) {
  switch (code) {
    case 0:
    case 7:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case 27: return true;
    default: return false;
  }
}

struct Encoded {
  uint8_t length;
  char bytes[3];  // every CP437 glyph lies in the Basic Multilingual Plane
};

constexpr Encoded EncodeGlyph(char32_t glyph) {
  if (glyph < 0x80) return {1, {static_cast<char>(glyph), 0, 0}};
  if (glyph < 0x800) return {2, {static_cast<char>(0xC0 | (glyph >> 6)), static_cast<char>(0x80 | (glyph & 0x3F)), 0}};
  return {3,
          {static_cast<char>(0xE0 | (glyph >> 12)), static_cast<char>(0x80 | ((glyph >> 6) & 0x3F)),
           static_cast<char>(0x80 | (glyph & 0x3F))}};
}

// Built on first use: the glyphs live in cp437.cc, out of reach of a constant expression here.
const std::array<Encoded, 256>& Encodings() {
  static const std::array<Encoded, 256> table = [] {
    std::array<Encoded, 256> built{};
    for (int code = 0; code < 256; ++code) {
      const auto byte = static_cast<uint8_t>(code);
      built[code] =
          PassesAsControl(byte) ? Encoded{1, {static_cast<char>(byte), 0, 0}} : EncodeGlyph(Cp437ToUnicode(byte));
    }
    return built;
  }();
  return table;
}

}  // namespace

void Utf8AppendCodePoint(char32_t codePoint, std::string& out) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x110000) {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

void Utf8FromCp437(std::string_view cp437, std::string& out) {
  const std::array<Encoded, 256>& encodings = Encodings();
  out.reserve(out.size() + cp437.size());
  for (char c : cp437) {
    const Encoded& encoded = encodings[static_cast<uint8_t>(c)];
    out.append(encoded.bytes, encoded.length);
  }
}

std::string Utf8FromCp437(std::string_view cp437) {
  std::string out;
  Utf8FromCp437(cp437, out);
  return out;
}

void Utf8Decoder::Emit(char32_t codePoint, std::string& cp437) const {
  if (codePoint < 0x80) {
    cp437 += static_cast<char>(codePoint);
    return;
  }
  cp437 += Cp437OfTyped(codePoint);
}

void Utf8Decoder::Feed(std::string_view utf8, std::string& cp437) {
  for (char c : utf8) {
    const auto byte = static_cast<uint8_t>(c);
    if (needed_ != 0 && byte >= low_ && byte <= high_) {
      codePoint_ = (codePoint_ << 6) | (byte & 0x3F);
      low_ = 0x80;
      high_ = 0xBF;
      if (--needed_ == 0) Emit(codePoint_, cp437);
      continue;
    }
    // Anything else ends a sequence begun: what was gathered of it is dropped, and this byte
    // is looked at afresh (a continuation byte out of place is dropped with it).
    needed_ = 0;
    low_ = 0x80;
    high_ = 0xBF;
    if (byte < 0x80) {
      cp437 += c;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      codePoint_ = byte & 0x1F;
      needed_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      codePoint_ = byte & 0x0F;
      needed_ = 2;
      if (byte == 0xE0) low_ = 0xA0;   // below: an overlong form of U+0000-U+07FF
      if (byte == 0xED) high_ = 0x9F;  // above: the surrogates U+D800-U+DFFF
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      codePoint_ = byte & 0x07;
      needed_ = 3;
      if (byte == 0xF0) low_ = 0x90;   // below: an overlong form of the BMP
      if (byte == 0xF4) high_ = 0x8F;  // above: past U+10FFFF
    }
    // 0x80-0xC1 and 0xF5-0xFF start nothing: dropped.
  }
}

std::string Utf8Decoder::Feed(std::string_view utf8) {
  std::string cp437;
  Feed(utf8, cp437);
  return cp437;
}
