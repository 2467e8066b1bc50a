#pragma once
// Paths of drop files and of the files found beside them. The files themselves are then looked
// up the way every file is (platform/files: without regard to case), so a name asked for in upper
// case finds the one a board wrote in lower case.
#include <string>
#include <string_view>

// What follows the last '/' of path: all of it when it has none.
inline std::string_view FileNameOf(std::string_view path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The file called name in the folder of path.
inline std::string PathBeside(std::string_view path, std::string_view name) {
  std::string beside(path.substr(0, path.size() - FileNameOf(path).size()));
  beside += name;
  return beside;
}
