#pragma once
// The command line as the board gives it: the configuration file's path, the local switch, an
// interrupt line after "/" and any further words a board appends (a port of its socket server).
#include <string>
#include <string_view>
#include <vector>

struct CommandLine {
  std::string text;                    // leading blanks gone, upper-cased
  bool local = false;                  // LOCAL as a word of its own
  std::string configPath;              // the first word, as written
  std::vector<std::string> arguments;  // the words after the first, as the board wrote them
};

CommandLine ParseCommandLine(std::string_view tail);

// LOCAL, in any case, as a word of its own: never the letters inside a path such as /usr/local
// or node-local, which would make every caller a silent session under the sysop's name.
bool HasLocalWord(std::string_view text);
