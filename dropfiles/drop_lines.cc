/*
 * Turns a text file into numbered lines and back, and reads a port number out of a COM name.
 */
#include "dropfiles/drop_lines.h"

#include <cctype>

#include "platform/files.h"
#include "session/numbers.h"

DropLines ReadDropLines(const std::string& path, size_t limit, bool trimBlanks) {
  DropLines result;
  result.line.assign(limit + 1, std::string());
  std::vector<std::string> read = FileReadLines(path, limit, kDropLineFileMaxBytes);
  result.count = read.size();
  for (size_t i = 0; i < read.size(); ++i) result.line[i + 1] = trimBlanks ? TrimBlanks(read[i]) : read[i];
  return result;
}

// Writes every element, index 0 included, so a vector with an unused slot 0 would put an empty
// line first.
void WriteDropLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  FileWriteWhole(path, bytes);
}

int16_t ComPortOf(std::string_view text) {
  // "COM1:" loses its colon and gives 1; "COM10" keeps five characters and gives 0.
  if (text.size() == 5 && text[4] == ':') text.remove_suffix(1);
  if (text.size() != 4) return 0;
  for (size_t n = 0; n < 3; ++n)
    if (std::toupper(static_cast<unsigned char>(text[n])) != "COM"[n]) return 0;
  return text[3] >= '1' && text[3] <= '4' ? static_cast<int16_t>(text[3] - '0') : 0;
}
