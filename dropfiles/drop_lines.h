#pragma once
// Line-oriented drop files: lines 1..limit of a file (index 0 unused; absent lines empty), and a
// whole file written back from its lines, each ending CR LF.
#include <cstddef>
#include <string>
#include <vector>

struct DropLines {
  std::vector<std::string> line;  // line[1] .. line[limit]
  size_t count = 0;               // how many lines the file really had, up to the limit
  const std::string& operator[](size_t n) const { return line[n]; }
};

DropLines ReadDropLines(const std::string& path, size_t limit, bool trimBlanks);
void WriteDropLines(const std::string& path, const std::vector<std::string>& lines);
