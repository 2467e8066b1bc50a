#pragma once
// Files as DOS kept them, on a Linux file system. A path is resolved component by component
// without regard to case (an exact match first), so an upper-cased DOS name finds the file a
// board wrote in lower case; a file that is rewritten keeps the name it has on disk.
// Lines read end at CR LF, a lone CR or a lone LF; a Ctrl-Z byte ends a text file.
// A file is rewritten whole through a temporary file beside it and a rename, keeping its
// permissions, so a crash or a full disk leaves the old file or the new one, never half of one.
// Every failure throws DoorFailure with the error number of its kind (53 missing, 70 denied...).
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

std::string FileResolve(const std::string& path);  // the name on disk; a missing tail is kept as given
bool FileExists(const std::string& path);
std::string FileReadBytes(const std::string& path);
std::vector<std::string> FileReadLines(const std::string& path,
                                       size_t maxLines = std::numeric_limits<size_t>::max());
std::vector<std::string> SplitTextLines(std::string_view bytes,
                                        size_t maxLines = std::numeric_limits<size_t>::max());
void FileWriteWhole(const std::string& path, std::string_view bytes);
void FileAppend(const std::string& path, std::string_view bytes);
// Test double: the next data write of FileWriteWhole or FileAppend fails with errno err.
void FileFakeWriteFailure(int err);

// An advisory fcntl lock held on a lock file of its own (a file replaced by a rename is a new
// file, so the lock cannot live on the data file itself). Released when the object goes.
class FileLock {
 public:
  explicit FileLock(const std::string& lockPath);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};
