#include "dropfiles/drop_lines.h"

#include "dropfiles/numbers.h"
#include "platform/files.h"

DropLines ReadDropLines(const std::string& path, size_t limit, bool trimBlanks) {
  DropLines result;
  result.line.assign(limit + 1, std::string());
  std::vector<std::string> read = FileReadLines(path, limit);
  result.count = read.size();
  for (size_t i = 0; i < read.size(); ++i) result.line[i + 1] = trimBlanks ? TrimBlanks(read[i]) : read[i];
  return result;
}

void WriteDropLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  FileWriteWhole(path, bytes);
}
