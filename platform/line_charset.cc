#include "platform/line_charset.h"

#include <array>
#include <cctype>

#include "platform/utf8.h"

namespace {

class Utf8Codec final : public LineCodec {
 public:
  std::string_view Decode(std::string_view received, std::string& /*reply*/) override {
    decoded_.clear();
    decoder_.Feed(received, decoded_);
    return decoded_;
  }
  std::string_view Encode(std::string_view sent) override {
    encoded_.clear();
    Utf8FromCp437(sent, encoded_);
    return encoded_;
  }

 private:
  Utf8Decoder decoder_;
  std::string decoded_;
  std::string encoded_;
};

std::unique_ptr<LineCodec> MakeUtf8Codec() { return std::make_unique<Utf8Codec>(); }

struct CharsetRow {
  LineCharset charset;
  std::array<std::string_view, 2> names;  // as DOOR_CHARSET gives it, in lower case; "" for none
  std::unique_ptr<LineCodec> (*codec)();  // nullptr: the door's own bytes
};

constexpr CharsetRow kCharsets[] = {
    {LineCharset::Cp437, {"cp437", ""}, nullptr},
    {LineCharset::Utf8, {"utf8", "utf-8"}, MakeUtf8Codec},
};

bool SameLetters(std::string_view given, std::string_view lower) {
  if (given.size() != lower.size()) return false;
  for (size_t at = 0; at < given.size(); ++at)
    if (std::tolower(static_cast<unsigned char>(given[at])) != lower[at]) return false;
  return true;
}

}  // namespace

LineCharset LineCharsetNamed(std::string_view name) {
  for (const CharsetRow& row : kCharsets)
    for (std::string_view known : row.names)
      if (!known.empty() && SameLetters(name, known)) return row.charset;
  return LineCharset::Cp437;
}

std::unique_ptr<LineCodec> LineCharsetCodec(LineCharset charset) {
  for (const CharsetRow& row : kCharsets)
    if (row.charset == charset) return row.codec ? row.codec() : nullptr;
  return nullptr;
}
