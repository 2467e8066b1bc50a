#pragma once
// The two ways control leaves a door-kit operation early.
//
// DoorFailure is a run-time failure inside the kit (a file that cannot be opened, read past its
// end or written, an overflow): it carries the error number of its kind and a line tag, and it
// travels to the error trap. DoorExit ends the program with an exit code: every way out (the
// shutdown, the error trap, the fatal start-up screens) throws it, and main catches it after
// restoring the sysop's terminal and releasing the line.
#include <cstdint>
#include <string>

struct DoorFailure {
  int16_t number = 0;
  int16_t tag = 0;
  std::string detail;  // for the developer; control bytes are escaped before it is shown
};

struct DoorExit {
  int code = 0;
};

// Error numbers of the trap's table.
constexpr int16_t kErrOverflow = 6;
constexpr int16_t kErrOutOfMemory = 7;
constexpr int16_t kErrBadFileNumber = 52;
constexpr int16_t kErrFileNotFound = 53;
constexpr int16_t kErrDeviceIo = 57;
constexpr int16_t kErrFileExists = 58;
constexpr int16_t kErrDiskFull = 61;
constexpr int16_t kErrInputPastEnd = 62;
constexpr int16_t kErrBadRecordNumber = 63;
constexpr int16_t kErrBadFileName = 64;
constexpr int16_t kErrDeviceUnavailable = 68;
constexpr int16_t kErrPermissionDenied = 70;
constexpr int16_t kErrPathFileAccess = 75;
constexpr int16_t kErrPathNotFound = 76;

// The error number of a failed system call's errno (ENOENT 53, ENOSPC 61, EACCES 70, ...).
int16_t FailureNumberForErrno(int err);
// Throws DoorFailure for errno err; detail names the operation and the path.
[[noreturn]] void FailWithErrno(int err, const std::string& detail);
[[noreturn]] void Fail(int16_t number, const std::string& detail);
