/*
 * Checks the conversion between CP437 and UTF-8 in both directions: door output goes through
 * Utf8FromCp437, typed input through Utf8Decoder. The decoder tables run through DecodeEveryWay,
 * which feeds the same bytes whole and in pieces, so a character split between two reads must
 * decode like one that arrives at once. The round trip then joins both directions over all 256
 * byte values, and the last test pins the encoder at the borders between sequence lengths.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"

namespace {

// One decoder serves all pieces, so what it holds from one piece can be completed by the next. The
// cuts must be ascending offsets within input; the part after the last cut is fed on its own.
// "\xC3\xA9" with the cut 1 is fed as C3, then A9; with no cuts it goes in whole.
std::string FeedPieces(std::string_view input, const std::vector<size_t>& cuts) {
  Utf8Decoder decoder;
  std::string out;
  size_t from = 0;
  for (size_t cut : cuts) {
    decoder.Feed(input.substr(from, cut - from), out);
    from = cut;
  }
  decoder.Feed(input.substr(from), out);
  return out;
}

// Decodes input whole, byte by byte, and cut in two at every position; every way must agree.
std::string DecodeEveryWay(std::string_view input) {
  const std::string whole = FeedPieces(input, {});
  std::vector<size_t> everyByte;
  // Cuts at 0 and at the end are left out, as they would only add an empty piece. An input of one
  // byte has no cut at all.
  for (size_t at = 1; at < input.size(); ++at) {
    everyByte.push_back(at);
    EXPECT_EQ(FeedPieces(input, {at}), whole) << "cut at " << at;
  }
  EXPECT_EQ(FeedPieces(input, everyByte), whole) << "byte by byte";
  return whole;
}

// The controls that pass include NUL, so that row gives the length 7 explicitly: a plain literal
// would end the string before it.
TEST(Utf8FromCp437, GlyphsBecomeUtf8AndTheTerminalsControlsPass) {
  const struct {
    const char* name;
    std::string cp437, utf8;
  } cases[] = {
      {"ASCII", "Hello, world ~", "Hello, world ~"},
      {"accents", "caf\x82 \x80", "caf\u00E9 \u00C7"},
      {"the title box", "\xC9\xCD\xBB\r\n\xBA \xBA\r\n\xC8\xCD\xBC", "╔═╗\r\n║ ║\r\n╚═╝"},
      {"guillemets", "\xAE quota \xAF", "« quota »"},
      {"blocks and the blank at 255", "\xB0\xB1\xB2\xDB\xFF", "░▒▓█\u00A0"},
      {"a colour sequence", "\x1b[1;33;44mX\x1b[0m", "\x1b[1;33;44mX\x1b[0m"},
      {"cursor position and erase", "\x1b[24;1H\x1b[K", "\x1b[24;1H\x1b[K"},
      {"controls acted on", std::string("\a\b\t\n\f\r\0", 7), std::string("\a\b\t\n\f\r\0", 7)},
      {"other controls as pictures", "\x01\x02\x0e\x0f\x1a\x7f", "☺☻♫☼→⌂"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8FromCp437(c.cp437), c.utf8) << c.name;
  std::string out = "kept ";
  // The two-argument form appends, so text already in out must survive.
  Utf8FromCp437("\x82", out);
  EXPECT_EQ(out, "kept \u00E9");
}

// A well-formed character without a CP437 form gives one '?' for the whole character, not one per
// byte: the four bytes of U+1F600 become a single '?'.
TEST(Utf8Decoder, TypedCharactersBecomeCp437) {
  const struct {
    const char* name;
    std::string utf8, cp437;
  } cases[] = {
      {"ASCII and its controls", "abc\r\b\x1b[A\x7f", "abc\r\b\x1b[A\x7f"},
      {"e acute", "\u00E9", "\x82"},
      {"euro: no CP437 form", "\u20AC", "?"},
      {"two, three and four bytes", "\u00F1\u2554\U0001F600", "\xA4\xC9?"},
      {"a look-alike", "\u03B2", "\xE1"},
      {"no-break space", "\u00A0", "\xFF"},
      {"a C1 control", "\u0085", "?"},
      {"pictures of controls are not controls", "\u263A\u2190\u266A\u25D8\u2302", "?????"},
      {"a combining accent", "e\u0301", "e?"},
      {"the highest code point", "\U0010FFFF", "?"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeEveryWay(c.utf8), c.cp437) << c.name;
}

// Malformed input leaves nothing behind, not even a '?'. The literals are split before "b" because
// a hex escape swallows every hex digit that follows it. U+D7FF (ED 9F BF) is well formed, hence
// its '?'.
TEST(Utf8Decoder, MalformedBytesAreDropped) {
  const struct {
    const char* name;
    std::string utf8, cp437;
  } cases[] = {
      {"stray continuation bytes",
       "a\x80\xBF"
       "b",
       "ab"},
      {"overlong slash, two bytes",
       "a\xC0\xAF"
       "b",
       "ab"},
      {"overlong NUL",
       "a\xC0\x80"
       "b",
       "ab"},
      {"overlong, three bytes",
       "a\xE0\x80\xAF"
       "b",
       "ab"},
      {"overlong, three bytes for a two-byte code",
       "\xE0\x9F\xBF"
       "b",
       "b"},
      {"overlong, four bytes",
       "a\xF0\x80\x80\xAF"
       "b",
       "ab"},
      {"overlong, four bytes for the BMP",
       "\xF0\x8F\xBF\xBF"
       "b",
       "b"},
      {"surrogates",
       "a\xED\xA0\x80\xED\xBF\xBF"
       "b",
       "ab"},
      {"just below the surrogates", "\xED\x9F\xBF", "?"},
      {"past U+10FFFF",
       "a\xF4\x90\x80\x80\xF7\xBF\xBF\xBF"
       "b",
       "ab"},
      {"bytes that never start anything",
       "a\xC1\xBF\xF5\xFE\xFF"
       "b",
       "ab"},
      {"cut short by a new lead byte", "\xC3\xE2\x82\xC3\xA9", "\x82"},
      {"cut short by ASCII, which is kept",
       "\xE2\x82"
       "a\xF0\x9F\x98"
       "b",
       "ab"},
      {"cut short at the end", "ok\xE2\x82", "ok"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeEveryWay(c.utf8), c.cp437) << c.name;
}

TEST(Utf8Decoder, HoldsAnUnfinishedSequenceAcrossReads) {
  Utf8Decoder decoder;
  EXPECT_EQ(decoder.Feed("\xE2"), "");
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(decoder.Feed("\x95"), "");
  // E2 95 94 is U+2554, which is C9 in CP437; the third byte completes it and the x follows in the
  // same call.
  EXPECT_EQ(decoder.Feed("\x94x"), "\xC9x");
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(decoder.Feed("\xC3"), "");
  // Without the reset, A9 would complete C3 to U+00E9 and give 82.
  decoder.Reset();
  EXPECT_EQ(decoder.Feed("\xA9"), "");  // the sequence begun before the reset is gone
}

TEST(Utf8RoundTrip, WhatTheDoorSendsComesBackAsSent) {
  // The counter is an int because an eight-bit one would wrap before reaching 256.
  for (int code = 0; code < 256; ++code) {
    const std::string byte(1, static_cast<char>(code));
    const bool pictureOfAControl = Utf8FromCp437(byte).size() > 1 && (code < 0x20 || code == 0x7F);
    // A control sent as its picture comes back as '?', never as the control.
    EXPECT_EQ(Utf8Decoder().Feed(Utf8FromCp437(byte)), pictureOfAControl ? "?" : byte) << code;
  }
}

// The rows sit on both sides of each length border: 7F and 80, 7FF and 800, FFFF and 10000. A
// value past 10FFFF appends nothing.
TEST(Utf8AppendCodePoint, EncodesEveryLength) {
  const struct {
    char32_t codePoint;
    std::string utf8;
  } cases[] = {{U'A', "A"},
               {0x7F, "\x7f"},
               {0x80, "\xC2\x80"},
               {U'\u00E9', "\xC3\xA9"},
               {0x7FF, "\xDF\xBF"},
               {0x800, "\xE0\xA0\x80"},
               {U'\u20AC', "€"},
               {0xFFFF, "\xEF\xBF\xBF"},
               {0x10000, "\xF0\x90\x80\x80"},
               {0x10FFFF, "\xF4\x8F\xBF\xBF"},
               {0x110000, ""}};
  for (const auto& c : cases) {
    std::string out;
    Utf8AppendCodePoint(c.codePoint, out);
    EXPECT_EQ(out, c.utf8) << std::hex << uint32_t{c.codePoint};
  }
}

}  // namespace
