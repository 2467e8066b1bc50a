#include "platform/files.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

std::string FileResolve(const std::string& path) { return {}; }
bool FileExists(const std::string& path) { return {}; }
std::string FileReadBytes(const std::string& path) { return {}; }
void FileWriteWhole(const std::string& path, std::string_view bytes) {}
void FileAppend(const std::string& path, std::string_view bytes) {}
std::vector<std::string> FileReadLines(const std::string& path, size_t maxLines) { return {}; }
std::vector<std::string> SplitTextLines(std::string_view bytes, size_t maxLines) { return {}; }
FileLock::FileLock(const std::string&) {}
FileLock::~FileLock() {}
