#pragma once
// UTF-8 for a caller whose terminal speaks it, while the door thinks in code page 437.
//
// Utf8FromCp437 turns what the door sends into UTF-8: every code through the CP437 table
// (cp437.h), except the controls a caller's terminal acts on, which pass unchanged so that
// colour and cursor sequences and line ends keep working: NUL, BEL, BS, HT, LF, FF (the clear
// screen of a caller without ANSI), CR and ESC. The bytes after an ESC are ASCII and ASCII is
// itself in UTF-8, so a sequence passes whole. The other C0 codes and 127 become their PC
// pictures, as a CP437 terminal shows them; sent raw, a UTF-8 terminal would act on them (SO
// and SI switch its character set and garble the screen).
//
// Utf8Decoder turns what the caller types into CP437, a stream fed in any splits: a sequence
// cut between two reads is kept until whole; a character with no CP437 form becomes '?'; so does
// the picture of a control code (a typed U+2190 arrow would otherwise be ESC, a note U+266A an
// Enter): a control reaches the door only as the control itself. Malformed input is dropped,
// never passed on: overlong forms, surrogates, code points past U+10FFFF, the bytes C0, C1 and
// F5-FF, stray continuation bytes, and a sequence cut short by a new lead byte or an ASCII byte
// (that byte itself is kept). ASCII passes through. State: the sequence begun, a few bytes.
#include <cstdint>
#include <string>
#include <string_view>

void Utf8AppendCodePoint(char32_t codePoint, std::string& out);  // one to four bytes; none past U+10FFFF
void Utf8FromCp437(std::string_view cp437, std::string& out);    // appends
std::string Utf8FromCp437(std::string_view cp437);

class Utf8Decoder {
 public:
  void Feed(std::string_view utf8, std::string& cp437);  // appends the whole characters decoded
  std::string Feed(std::string_view utf8);
  bool Pending() const { return needed_ != 0; }  // a sequence begun and not yet whole
  void Reset() { *this = Utf8Decoder(); }

 private:
  void Emit(char32_t codePoint, std::string& cp437) const;

  char32_t codePoint_ = 0;
  uint8_t needed_ = 0;   // continuation bytes still to come
  uint8_t low_ = 0x80;   // the range the next continuation byte must lie in (narrower after
  uint8_t high_ = 0xBF;  // E0, ED, F0 and F4, which shuts out overlongs, surrogates, > U+10FFFF)
};
