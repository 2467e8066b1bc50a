#pragma once
// Line-oriented drop files: lines 1..limit of a file (index 0 unused; absent lines empty), and a
// whole file written back from its lines, each ending CR LF.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// The longest text a session field holds: no text the readers take is longer.
constexpr size_t kTextMaxBytes = 32767;
// A line-oriented drop file holds a few kilobytes (a 52-line DOOR.SYS with long paths is under
// 4 KiB). One longer than this is malformed (DoorError::MalformedFile) and is not read at all, so that a
// drop file that is a link to something endless costs nothing, and no line of one (no text taken
// from it, a caller's name among them) can be longer than a text may be.
constexpr size_t kDropLineFileMaxBytes = kLineFileMaxBytes;
static_assert(kDropLineFileMaxBytes <= kTextMaxBytes);

struct DropLines {
  std::vector<std::string> line;  // line[1] .. line[limit]
  size_t count = 0;               // how many lines the file really had, up to the limit
  const std::string& operator[](size_t n) const { return line[n]; }
};

// Throws DoorFailure DoorError::MalformedFile for a file longer than kDropLineFileMaxBytes.
DropLines ReadDropLines(const std::string& path, size_t limit, bool trimBlanks);
void WriteDropLines(const std::string& path, const std::vector<std::string>& lines);

// "COM1" to "COM4", with or without the colon, in any case: that port; anything else (COM0 among
// them) 0. Boards on Linux write the port with and without the colon for remote callers alike.
int16_t ComPortOf(std::string_view text);
