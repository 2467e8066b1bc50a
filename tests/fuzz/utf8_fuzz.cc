// The UTF-8 codecs on each input:
// - the input as what a caller typed: fed whole and cut where the input's own bytes say, the
//   CP437 must be the same; it is never longer than the input; its ASCII bytes are exactly the
//   input's ASCII bytes in order ('?' set aside, which also stands for a character with no CP437
//   form), so a control byte reaches the door only when the caller sent that very byte, and
//   nothing of a malformed sequence does; a lone byte past ASCII only comes from a character of
//   at least two bytes;
// - the input as CP437 text the door sends: its UTF-8 is well formed (decoded, nothing is lost)
//   and comes back as sent, but for the pictures of controls, which come back as '?'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/utf8.h"

namespace {

// Seeds, written where the smoke script asks ($DOOR_FUZZ_SEEDS, the target's corpus); a literal
// whole, its NUL bytes included.
template <size_t N>
void Seed(const std::string& name, const char (&literal)[N]) {
  const std::string_view bytes(literal, N - 1);
  const char* dir = std::getenv("DOOR_FUZZ_SEEDS");
  if (dir == nullptr || *dir == '\0') return;
  std::filesystem::create_directories(dir);
  std::ofstream out(std::string(dir) + "/seed-" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Check(bool holds) {
  if (!holds) std::abort();
}

std::string AsciiBut(std::string_view bytes, char left) {
  std::string kept;
  for (char c : bytes)
    if (static_cast<uint8_t>(c) < 0x80 && c != left) kept += c;
  return kept;
}

void Typed(std::string_view input) {
  const std::string whole = Utf8Decoder().Feed(input);
  for (size_t step : {size_t{1}, size_t{2}, size_t{3}}) {
    Utf8Decoder decoder;
    std::string pieces;
    for (size_t at = 0; at < input.size(); at += step) decoder.Feed(input.substr(at, step), pieces);
    Check(pieces == whole);
  }
  if (!input.empty()) {
    const size_t cut = static_cast<uint8_t>(input[0]) % input.size();
    Utf8Decoder decoder;
    std::string parts = decoder.Feed(input.substr(0, cut));
    decoder.Feed(input.substr(cut), parts);
    Check(parts == whole);
  }
  Check(whole.size() <= input.size());
  Check(AsciiBut(whole, '?') == AsciiBut(input, '?'));
  size_t multiByte = 0;
  for (char c : input)
    if (static_cast<uint8_t>(c) >= 0xC2 && static_cast<uint8_t>(c) <= 0xF4) ++multiByte;
  size_t high = 0;
  for (char c : whole)
    if (static_cast<uint8_t>(c) >= 0x80) ++high;
  Check(high <= multiByte);
}

void Sent(std::string_view cp437) {
  const std::string utf8 = Utf8FromCp437(cp437);
  Utf8Decoder decoder;
  const std::string back = decoder.Feed(utf8);
  Check(!decoder.Pending());
  Check(back.size() == cp437.size());
  for (size_t at = 0; at < cp437.size(); ++at) {
    const auto code = static_cast<uint8_t>(cp437[at]);
    const bool control = code < 0x20 || code == 0x7F;
    const bool passes =
        code == 0 || code == 7 || code == 8 || code == 9 || code == 10 || code == 12 || code == 13 || code == 27;
    Check(back[at] == (control && !passes ? '?' : cp437[at]));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Seed("typed", "caf\u00E9 \u20AC \u2554\u2550\u2557 \U0001F600\r\x1b[A");
  Seed("malformed", "\xC0\xAF\xE0\x80\xAF\xED\xA0\x80\xF4\x90\x80\x80\x80\xC3");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  Typed(input);
  Sent(input);
  return 0;
}
