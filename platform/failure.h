#pragma once
// The two ways control leaves a door-kit operation early.
//
// DoorFailure is a run-time failure anywhere in the kit or a door on it (a file that cannot be
// opened, read past its end or written, an overflow, a drop file that is not there): the kind of
// failure from the one table of them (door_error.h), a line tag that says where, and the words for
// the developer. It is the one failure type of every layer and travels to the error trap, which
// the kit's entry point runs. DoorExit ends the program with an exit code: every way out (the
// shutdown, the error trap, the fatal start-up screens) throws it, and main catches it after
// restoring the sysop's terminal and releasing the line.
#include <cstdint>
#include <string>

#include "platform/door_error.h"

struct DoorFailure {
  DoorError error = DoorError::PathFileAccess;
  int16_t tag = 0;
  std::string detail;  // for the developer; control bytes are escaped before it is shown
};

struct DoorExit {
  int code = 0;
};

// The error of a failed system call's errno (ENOENT FileNotFound, ENOSPC DiskFull, EACCES
// PermissionDenied, ...); PathFileAccess for one the table does not name.
DoorError ErrorForErrno(int err);
// Throws DoorFailure for errno err; detail names the operation and the path.
[[noreturn]] void FailWithErrno(int err, const std::string& detail);
[[noreturn]] void Fail(DoorError error, const std::string& detail);
