#include "wall.h"

#include <algorithm>

namespace {

// A wall of a hundred short lines; anything far past that is not a wall file.
constexpr size_t kWallMaxBytes = 64 * 1024;

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t from = 0;;) {
    const size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
    if (tab == std::string_view::npos) return fields;
    from = tab + 1;
  }
}

}  // namespace

std::string WallText(std::string_view text) {
  std::string clean(text);
  for (char& c : clean) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  const size_t first = clean.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}

std::vector<WallLine> ReadWall(const std::string& path) {
  std::vector<WallLine> wall;
  const std::optional<std::string> bytes = FileReadBytesIfPresent(path, kWallMaxBytes);
  if (!bytes) return wall;
  for (const std::string& line : SplitTextLines(*bytes)) {
    const std::vector<std::string_view> fields = Fields(line);
    if (fields.size() != 3) continue;
    wall.push_back({WallText(fields[0]), WallText(fields[1]), WallText(fields[2])});
  }
  return wall;
}

std::vector<WallLine> LastOf(const std::vector<WallLine>& lines, size_t count) {
  return {lines.end() - static_cast<std::ptrdiff_t>(std::min(count, lines.size())), lines.end()};
}

std::string StoredLine(const WallLine& line) {
  return WallText(line.date) + "\t" + WallText(line.name) + "\t" + WallText(line.text) + "\r\n";
}

AddOutcome AddToWall(const WallLine& line, int64_t lockWaitMs) {
  FileLock lock;
  switch (lock.Acquire(kWallLockFile, lockWaitMs)) {
    case LockOutcome::Acquired: break;
    case LockOutcome::Interrupted: return AddOutcome::Interrupted;
    case LockOutcome::TimedOut: return AddOutcome::Busy;
  }
  // Read again under the lock: another node may have added since the caller read the wall.
  std::vector<WallLine> wall = ReadWall();
  wall.push_back(line);
  std::string bytes;
  for (const WallLine& kept : LastOf(wall, kWallKept)) bytes += StoredLine(kept);
  FileRemoveStaleTemporaries(".");
  FileWriteWhole(kWallFile, bytes);
  return AddOutcome::Added;
}
