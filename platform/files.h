#pragma once
// Files as DOS kept them, on a Linux file system. A path is tried as written first; only a
// component that is not found as written is matched without regard to case, so an upper-cased
// DOS name finds the file a board wrote in lower case; a file that is rewritten keeps the name it
// has on disk. Lines read end at CR LF, a lone CR or a lone LF; a Ctrl-Z byte ends a text file.
//
// Reads take regular files only (a FIFO, a device or a folder is refused without blocking in
// open) and at most a given number of bytes: a longer file is malformed.
// A file is rewritten whole through a temporary file beside it, fsynced, renamed over the old one
// and its folder fsynced, keeping permissions and owner, so a crash or a full disk leaves the old
// file or the new one, never half of one.
// The door's folder may be shared by the nodes of several users: wherever the door reads or
// writes (rewrite, append, lock file) it follows a symbolic link only when the link belongs to the
// door's own user, to root or to the owner of the link's folder (the rule Linux applies in sticky
// folders), so that no member of the group can aim another node's writes at a file of that node's
// user, nor learn anything of a file it cannot read from what the door reads there: a refused link
// is "Permission denied" before its target is looked at, and FileExists calls it there.
// Every failure throws DoorFailure with the error number of its kind (53 missing, 70 denied...).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Read limits. A drop file or a configuration file of lines holds a few kilobytes; the default
// is for files that grow with the board (the ledger of every caller of the day).
constexpr size_t kLineFileMaxBytes = 16 * 1024;
constexpr size_t kFileReadMaxBytes = size_t{256} * 1024 * 1024;

std::string FileResolve(const std::string& path);  // the name on disk; a missing tail is kept as given
bool FileExists(const std::string& path);          // there and not a folder
std::string FileReadBytes(const std::string& path, size_t maxBytes = kFileReadMaxBytes);
// As FileReadBytes, but a missing file (or folder on the way) gives nullopt instead of a failure.
std::optional<std::string> FileReadBytesIfPresent(const std::string& path, size_t maxBytes = kFileReadMaxBytes);
std::vector<std::string> FileReadLines(const std::string& path, size_t maxLines = std::numeric_limits<size_t>::max(),
                                       size_t maxBytes = kFileReadMaxBytes);
std::vector<std::string> SplitTextLines(std::string_view bytes, size_t maxLines = std::numeric_limits<size_t>::max());

// A regular file open for reading, for a file read by record rather than whole.
class FileReader {
 public:
  explicit FileReader(const std::string& path);  // throws as FileReadBytes would
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  uint64_t Size() const { return size_; }                   // at the open
  std::string ReadAt(uint64_t offset, size_t count) const;  // fewer bytes at the end of the file
  std::string ReadAll(size_t maxBytes) const;               // longer than maxBytes: DoorError::MalformedFile

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string path_;
};

void FileWriteWhole(const std::string& path, std::string_view bytes);
void FileWriteWhole(const std::string& path, std::span<const std::string_view> pieces);  // written in order

// While a FolderSyncsGathered lives, a rewrite's folder sync is put off and gathered with the
// others': a run that rewrites two files of one folder syncs that folder once. The put-off syncs
// are done by FileSyncGatheredFolders (where a later write must not reach the disk before an
// earlier rename; a failed sync throws, as the write it belongs to) and when the last
// FolderSyncsGathered goes, on any way out of its scope. Each file itself is still synced before
// its rename, so a crash leaves the old file or the new one; a failed sync of the file is a
// failed write: nothing is renamed and the temporary is removed.
class FolderSyncsGathered {
 public:
  FolderSyncsGathered();
  ~FolderSyncsGathered();
  FolderSyncsGathered(const FolderSyncsGathered&) = delete;
  FolderSyncsGathered& operator=(const FolderSyncsGathered&) = delete;
};
void FileSyncGatheredFolders();
void FileAppend(const std::string& path, std::string_view bytes);

// Removes the temporary files (".NAME.PID.N.tmp") that a rewrite killed in the middle left in
// folder: regular files of that pattern whose process is gone and that no one holds. Every
// FileWriteWhole sweeps its folder so before it writes (the ledger's under the ledger lock, the
// drop file's in the node's own folder); while folder syncs are gathered (a run), only the first
// rewrite in each folder does. Returns how many it removed; a file it cannot remove is left.
int FileRemoveStaleTemporaries(const std::string& folder);

// How a reader knows a rewritten file again: its inode, its size and the modification time its
// writer stamped on it. Stamps only grow from one rewrite under a lock to the next, so a file
// with an older stamp than the one last recorded is one that a later rewrite replaced.
struct FileIdentity {
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  bool operator==(const FileIdentity&) const = default;
  bool StampedBefore(const FileIdentity& other) const {
    return seconds != other.seconds ? seconds < other.seconds : nanoseconds < other.nanoseconds;
  }
};

// An advisory fcntl write lock held on a lock file of its own (a file replaced by a rename is a
// new file, so the lock cannot live on the data file itself). Released by Release or when the
// object goes.
//
// The lock file also holds a few lines of record, read when the lock is taken and written in
// place while it is held: who holds it ("held HOST-ID PID START", "free" once released), and
// the identity of each file read or rewritten under it ("file NAME INODE SIZE SECONDS
// NANOSECONDS"). On a local disk it is written only by a holder that rewrote a file. A node whose
// folder is on a network file system checks what it reads under the lock against that record
// (FileReadCurrent), and a node granted the lock while the record names a living holder on its
// own host learns that the folder does not share locks between its users (LockNotShared).
enum class LockOutcome { Acquired, Interrupted, TimedOut };
constexpr int64_t kLockWaitMs = 30000;

class FileLock {
 public:
  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Waits in the kernel until the lock is taken (Acquired), SIGHUP, SIGTERM or SIGINT arrives
  // (Interrupted: the signal is left pending for SignalsCollect) or waitMs pass (TimedOut; 0 tries
  // once). Throws DoorFailure when the lock file cannot be opened or locked.
  [[nodiscard]] LockOutcome Acquire(const std::string& lockPath, int64_t waitMs = kLockWaitMs);
  bool Held() const { return fd_ >= 0; }
  void Release();  // the record written back first

  // Set when the record showed another process of this host still holding the lock just taken:
  // what the log should say about it; "" when nothing is wrong as far as can be seen.
  const std::string& LockNotShared() const { return notShared_; }
  // The latest identity known for name (a file of the lock's folder, as the caller names it):
  // the record's, or what was read or written since under this lock; nothing when none is known.
  std::optional<FileIdentity> Known(std::string_view name) const;
  void Saw(std::string_view name, const FileIdentity& identity);  // read under the lock: kept if later
  void Wrote(std::string_view name, const FileIdentity& identity);
  const std::string& Path() const { return path_; }
  bool FolderIsLocal() const { return local_; }  // the lock file's folder, as found when it was taken

 private:
  struct Entry {
    std::string name;
    FileIdentity known;
  };
  void Taken(int fd, const std::string& lockPath);
  void ReadRecord();
  void WriteRecord(bool held);
  Entry* Find(std::string_view name);

  int fd_ = -1;
  std::string path_;
  std::vector<Entry> files_;
  size_t recordBytes_ = 0;  // the record's length in the file now
  bool local_ = true;       // the lock file's folder is on a local disk
  bool wrote_ = false;      // a file was rewritten under this holding
  std::string notShared_;
};
// The lock this process holds on lockPath (as Acquire was given it), or nullptr.
FileLock* FileLockHeldOn(std::string_view lockPath);

// Whether the folder's file system is one whose caches no other host can make stale (a local
// disk, tmpfs...): reads there are the file system's own truth, and need no check.
bool FileFolderIsLocal(const std::string& folder);
// The folder's file system by name, for messages: "fuse.glusterfs", "nfs", "cifs", "ext4"...
std::string FileSystemName(const std::string& folder);

// A file the lock guards, read as it is now and not as a client cached it: under lock, on a
// folder that is not local, reopened by name and retried (with short pauses, a bounded number of
// times) on ESTALE, on ENOENT (a rename on its way) and on a file whose identity is older than
// the one the lock knows for it; each read drops the client's cached pages first. A file with
// no record, or a newer one (written outside the lock, or after a record that was lost), is
// taken. Throws DoorError::NotCurrent when every try saw an older file or a stale handle, and as
// FileReadBytes otherwise. lock.Saw gets what was read.
std::string FileReadCurrent(const std::string& path, size_t maxBytes, FileLock& lock);
// FileWriteWhole under lock: the new file is stamped later than any version of it the lock
// knows of, and its identity recorded for the next holder's FileReadCurrent.
void FileWriteWhole(const std::string& path, std::span<const std::string_view> pieces, FileLock& lock);

// The seam for test doubles: the calls by which the layer's bytes reach the disk. The system's
// own are used unless FilesInstall puts others in their place (nullptr: the system's again).
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual ssize_t Write(int fd, const iovec* pieces, int count) = 0;  // as writev
  virtual int Sync(int fd) = 0;                                       // as fsync
  virtual int Rename(const char* from, const char* to) = 0;           // as rename
  virtual int OpenToRead(const char* path, int flags) { return open(path, flags); }
  virtual int Stat(int fd, struct stat* st) { return fstat(fd, st); }
  virtual void Pause(int64_t ms);                       // between the tries of a read
  virtual int64_t FileSystemMagic(const char* folder);  // statfs's f_type, -1 unknown
};
void FilesInstall(FileCalls* calls);
