#pragma once
// A console module for the key-stream target: it takes the sysop's terminal as the real module
// does, writes nothing on it, and keeps the last frame the door drew, so that the target can
// compare what the console was given with the screen model and read the terminal for anything
// that reached it some other way.
#include <cstdint>
#include <vector>

struct ConsoleRecord {
  std::vector<uint16_t> cells;  // the last frame's cells
  int rows = 0, columns = 0;
  int cursorRow = 0, cursorColumn = 0;  // 0-based, as drawn
  bool cursorVisible = false;
  long frames = 0;
};

// Exported by the module (extern "C"); the target finds it with dlsym.
inline constexpr char kConsoleRecordEntry[] = "QuotarConsoleRecord";
using ConsoleRecordEntry = ConsoleRecord* (*)();
