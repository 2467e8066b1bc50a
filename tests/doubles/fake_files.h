#pragma once
// The files double: the system's own calls, except that a data write or a sync can be made to
// fail, the syncs and renames can be recorded, and a read can meet what a network file
// system's client serves (a stale handle, a file missing for a moment, an older version). Installed by its first use;
// FileFakeReset takes it out.
#include <string>
#include <vector>

#include "platform/files.h"

// The data write (one FileWriteWhole or FileAppend) after writesBefore good ones fails with
// errno err, writing nothing; err 0 disarms.
void FileFakeWriteFailure(int err, int writesBefore = 0);
// The sync (of a file or a folder) after syncsBefore good ones fails with errno err, as a disk
// that lost the bytes would; err 0 disarms.
void FileFakeSyncFailure(int err, int syncsBefore = 0);
// From now on records "sync NAME" (NAME the base name of the file or folder synced) and
// "rename FROM TO" (base names), in order.
void FileFakeRecordCalls();
std::vector<std::string> FileFakeTakeCalls();

// What one open for reading meets, as a network file system's client can serve it: the open
// failing with openErrno (ESTALE, ENOENT), its fstat failing with statErrno, or the file at
// instead opened in the named one's place (an older version that a stale cache still holds).
struct FileFault {
  int openErrno = 0;
  int statErrno = 0;
  std::string instead;
};
// The next opens for reading of a file of base name name meet faults, one each, in order.
void FileFakeReadFaults(const std::string& name, std::vector<FileFault> faults);
// Every folder is taken for one on a network file system (FUSE), whose reads are checked.
void FileFakeSharedFolder();
// The pauses between a read's tries since the last call, in ms; the double never sleeps them.
std::vector<int64_t> FileFakeTakePauses();
void FileFakeReset();  // the system's own calls, nothing armed, nothing recorded
