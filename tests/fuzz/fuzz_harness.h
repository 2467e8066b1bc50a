#pragma once
// Common ground of the libFuzzer targets: each input runs one drop-file family's reader against
// files in a scratch folder, through the family table as start-up does, on a fresh session with
// the screen model, the line, keyboard and clock reset to their test doubles, so no input waits
// in real time or touches a real terminal or port. A read that succeeds is written back, so the
// writer meets every file the reader accepts. DoorFailure (the typed ends of a read, DropFailure,
// among them) is the sound way to reject an input;
// anything else (a crash, a sanitizer report, a hang caught by -timeout) is a finding.
//
// A target writes its files with FuzzWriteFile, then calls FuzzReadAndWriteBack. Inputs that feed
// more than one file are cut with FuzzSplit. Seeds: a target's LLVMFuzzerInitialize calls FuzzSeed for
// each; they are written to $DOOR_FUZZ_SEEDS (the smoke script sets it to the target's corpus).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "dropfiles/families.h"
#include "platform/failure.h"
#include "session/session.h"
#include "tests/door_doubles.h"

// The scratch folder, made once per process and made the current directory (the error log lands
// there). Emptied before every input. It lies in memory (/dev/shm) where there is such a folder:
// every write-back is a rewrite with two fsyncs, which on a disk holds a target to a few hundred
// inputs a second.
inline const std::string& FuzzDir() {
  // Never destroyed: the exit handler that removes the folder runs after static destructors.
  static const std::string* dir = [] {
    const char* base = std::getenv("DOOR_FUZZ_TMP");
    if (base == nullptr || *base == '\0') base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string tmpl = std::string(base) + "/door_fuzz_XXXXXX";
    char* madeName = mkdtemp(tmpl.data());
    if (madeName == nullptr) std::abort();
    auto* made = new std::string(madeName);
    std::filesystem::current_path(*made);
    std::atexit([] { std::filesystem::remove_all(FuzzDir()); });
    return made;
  }();
  return *dir;
}

inline std::string FuzzPath(const std::string& name) { return FuzzDir() + "/" + name; }

inline void FuzzWriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(FuzzPath(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string FuzzReadFile(const std::string& name) {
  std::ifstream in(FuzzPath(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void FuzzReset() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(FuzzDir()))
    std::filesystem::remove_all(entry.path(), ignored);
  ResetDoorDoubles();
}

// Cuts an input into count parts: each part but the last is preceded by its length as two
// little-endian bytes (cut short where the input ends); the last part is the rest.
inline std::vector<std::string> FuzzSplit(const uint8_t* data, size_t size, size_t count) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t n = 0; n + 1 < count; ++n) {
    size_t length = 0;
    if (at + 2 <= size) length = data[at] | (data[at + 1] << 8);
    at = at + 2 <= size ? at + 2 : size;
    if (length > size - at) length = size - at;
    parts.emplace_back(reinterpret_cast<const char*>(data + at), length);
    at += length;
  }
  parts.emplace_back(reinterpret_cast<const char*>(data + at), size - at);
  return parts;
}

// The inverse of FuzzSplit, for seeds.
inline std::string FuzzJoin(const std::vector<std::string>& parts) {
  std::string joined;
  for (size_t n = 0; n < parts.size(); ++n) {
    if (n + 1 < parts.size()) {
      joined += static_cast<char>(parts[n].size() & 0xff);
      joined += static_cast<char>((parts[n].size() >> 8) & 0xff);
    }
    joined += parts[n];
  }
  return joined;
}

// Reads the family's file named dropFileName and, when that succeeds, writes it back with the
// figures start-up and the status line would have set for a caller who leaves at once.
inline void FuzzReadAndWriteBack(Family family, const std::string& dropFileName, const ReadContext& context = {}) {
  const FamilyEntry& entry = FamilyEntryOf(family);
  const std::string path = FuzzPath(dropFileName);
  Session session;
  try {
    Carried carried = ReadFamily(entry, path, session, context);
    session.caller.localMode = session.caller.baudText == "LOCAL";
    session.time.timeRemaining = session.caller.minutesLeft;
    session.time.minutesUsed = session.caller.minutesUsed;
    WriteFamily(entry, path, session, carried);
  } catch (const DoorFailure&) {
  }
}

inline void FuzzSeed(const std::string& name, std::string_view bytes) {
  const char* dir = std::getenv("DOOR_FUZZ_SEEDS");
  if (dir == nullptr || *dir == '\0') return;
  std::filesystem::create_directories(dir);
  std::ofstream out(std::string(dir) + "/seed-" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
