/*
 * Builds a text from its template in one left-to-right pass.
 */
#include "session/kit_texts.h"

std::string FillText(std::string_view text, std::string_view name, std::string_view value) {
  const std::string mark = "%" + std::string(name) + "%";
  std::string filled;
  size_t from = 0;
  for (size_t at = text.find(mark); at != std::string_view::npos; at = text.find(mark, from)) {
    filled.append(text.substr(from, at - from)).append(value);
    from = at + mark.size();
  }
  // With no mark found, from is still 0 and the whole text is copied.
  filled.append(text.substr(from));
  return filled;
}
