/*
 * Turns a system call's errno, or a failure the kit finds itself, into a thrown DoorFailure; the
 * errno survives only as words in the detail.
 */
#include "platform/failure.h"

#include <cerrno>
#include <cstring>

namespace {
struct ErrnoError {
  int err;
  DoorError error;
};
// Searched from the top, so a second row for an errno would never be reached. Several errnos may
// share one error: EDQUOT and EFBIG also give DiskFull.
constexpr ErrnoError kErrnoErrors[] = {
    {ENOENT, DoorError::FileNotFound},
    {ENOTDIR, DoorError::PathNotFound},
    {ENOSPC, DoorError::DiskFull},
    {EDQUOT, DoorError::DiskFull},
    {EFBIG, DoorError::DiskFull},
    {EACCES, DoorError::PermissionDenied},
    {EPERM, DoorError::PermissionDenied},
    {EROFS, DoorError::PermissionDenied},
    {ETXTBSY, DoorError::PermissionDenied},
    {ENAMETOOLONG, DoorError::BadFileName},
    {EINVAL, DoorError::BadFileName},
    {EILSEQ, DoorError::BadFileName},
    {EISDIR, DoorError::PathFileAccess},
    {ELOOP, DoorError::PathFileAccess},
    {EEXIST, DoorError::FileExists},
    {EBADF, DoorError::BadFileNumber},
    {EIO, DoorError::DeviceIo},
    {ENOMEM, DoorError::OutOfMemory},
    {ENXIO, DoorError::DeviceUnavailable},
    {ENODEV, DoorError::DeviceUnavailable},
    {EBUSY, DoorError::DeviceUnavailable},
    {EMFILE, DoorError::PathFileAccess},
    {ENFILE, DoorError::PathFileAccess},
    {EOVERFLOW, DoorError::Overflow},
};
}  // namespace

DoorError ErrorForErrno(int err) {
  for (const ErrnoError& entry : kErrnoErrors)
    if (entry.err == err) return entry.error;
  // ESTALE, for one, ends here, so FileReadCurrent decides its retries by readFailedErrno, not by
  // this error.
  return DoorError::PathFileAccess;
}

void FailWithErrno(int err, const std::string& detail) {
  // ENOSPC with "write X" gives DiskFull (61), tag 0 and "write X: " followed by the system's
  // message.
  throw DoorFailure{ErrorForErrno(err), 0, detail + ": " + std::strerror(err)};
}

void Fail(DoorError error, const std::string& detail) { throw DoorFailure{error, 0, detail}; }
