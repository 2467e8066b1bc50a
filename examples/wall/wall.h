#pragma once
// The wall: the callers' one-liners in WALL.DAT in the door's folder, oldest first, one a line
// in CR LF: "MM-DD-YYYY<TAB>name<TAB>text". The file is rewritten whole through the kit's
// rewrite (a temporary renamed over it, so a crash leaves the old wall or the new one) under the
// kit's lock on WALL.LCK, so nodes adding at the same moment both get on the wall.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

inline constexpr char kWallFile[] = "WALL.DAT";
inline constexpr char kWallLockFile[] = "WALL.LCK";
inline constexpr size_t kWallShown = 10;  // what a caller reads
inline constexpr size_t kWallKept = 100;  // what the file keeps; older lines fall off
inline constexpr int16_t kWallTextMax = 60;

struct WallLine {
  std::string date, name, text;
  bool operator==(const WallLine&) const = default;
};

// The wall's lines, oldest first; no file is an empty wall. A line that is not three fields is
// skipped (a hand edit gone wrong must not keep the wall from being read).
std::vector<WallLine> ReadWall(const std::string& path = kWallFile);
// The last count of them (all when fewer).
std::vector<WallLine> LastOf(const std::vector<WallLine>& lines, size_t count);
// A text as the wall holds it: control bytes (a tab among them) as blanks, so nothing a caller
// or a hand edit put there can move another caller's cursor or split a line; blanks trimmed.
std::string WallText(std::string_view text);
std::string StoredLine(const WallLine& line);  // with its CR LF

enum class AddOutcome { Added, Busy, Interrupted };
// Adds line to the wall under the lock: Busy when another node held it past lockWaitMs,
// Interrupted when the board hung up or ended the door during the wait (nothing written).
AddOutcome AddToWall(const WallLine& line, int64_t lockWaitMs = kLockWaitMs);
