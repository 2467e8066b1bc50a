/*
 * Splits the command tail at spaces and tabs and fills a CommandLine from it: the text is
 * upper-cased, while the path and arguments are cut from the untouched tail and keep their case.
 */
#include "runtime/command_line.h"

#include <cctype>

#include "session/numbers.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && IsBlank(text[at])) ++at;
    size_t end = at;
    while (end < text.size() && !IsBlank(text[end])) ++end;
    // Trailing blanks leave end equal to at, so no empty word is added.
    if (end > at) words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

bool IsLocal(std::string_view word) {
  static constexpr std::string_view kLocal = "LOCAL";
  if (word.size() != kLocal.size()) return false;
  for (size_t n = 0; n < word.size(); ++n)
    if (std::toupper(static_cast<unsigned char>(word[n])) != kLocal[n]) return false;
  return true;
}

}  // namespace

bool HasLocalWord(std::string_view text) {
  for (const std::string& word : Words(text))
    if (IsLocal(word)) return true;
  return false;
}

CommandLine ParseCommandLine(std::string_view tail) {
  CommandLine line;
  line.text = UpperCase(TrimLeadingBlanks(std::string(tail)));
  line.local = HasLocalWord(line.text);
  std::vector<std::string> words = Words(tail);
  // For "door.cfg local 5" the path is door.cfg and the arguments are local and 5: the switch is
  // not taken out.
  if (!words.empty()) {
    line.configPath = words.front();
    line.arguments.assign(words.begin() + 1, words.end());
  }
  return line;
}
