#pragma once
// The files double: the system's own calls, except that a data write or a sync can be made to
// fail and the syncs and renames can be recorded. Installed by its first use; FileFakeReset takes it out.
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
void FileFakeReset();  // the system's own calls, nothing armed, nothing recorded
