/*
 * Turns errno values into the trap's error numbers through one table and throws them as
 * DoorFailure, always with tag 0.
 */
#include "platform/failure.h"

#include <cerrno>
#include <cstring>

namespace {
struct ErrnoNumber {
  int err;
  int16_t number;
};
// Several errnos share a number, so the cause cannot be told from it: ENOSPC, EDQUOT and EFBIG all
// give 61.
constexpr ErrnoNumber kErrnoNumbers[] = {
    {ENOENT, kErrFileNotFound},
    {ENOTDIR, kErrPathNotFound},
    {ENOSPC, kErrDiskFull},
    {EDQUOT, kErrDiskFull},
    {EFBIG, kErrDiskFull},
    {EACCES, kErrPermissionDenied},
    {EPERM, kErrPermissionDenied},
    {EROFS, kErrPermissionDenied},
    {ETXTBSY, kErrPermissionDenied},
    {ENAMETOOLONG, kErrBadFileName},
    {EINVAL, kErrBadFileName},
    {EILSEQ, kErrBadFileName},
    {EISDIR, kErrPathFileAccess},
    {ELOOP, kErrPathFileAccess},
    {EEXIST, kErrFileExists},
    {EBADF, kErrBadFileNumber},
    {EIO, kErrDeviceIo},
    {ENOMEM, kErrOutOfMemory},
    {ENXIO, kErrDeviceUnavailable},
    {ENODEV, kErrDeviceUnavailable},
    {EBUSY, kErrDeviceUnavailable},
    {EMFILE, kErrPathFileAccess},
    {ENFILE, kErrPathFileAccess},
    {EOVERFLOW, kErrOverflow},
};
}  // namespace

int16_t FailureNumberForErrno(int err) {
  for (const ErrnoNumber& entry : kErrnoNumbers)
    if (entry.err == err) return entry.number;
  // An errno the table lacks, such as EINTR, still gets a number: 75.
  return kErrPathFileAccess;
}

// Takes err as an argument, so a caller can save errno, close its descriptor and then report the
// first failure.
void FailWithErrno(int err, const std::string& detail) {
  throw DoorFailure{FailureNumberForErrno(err), 0, detail + ": " + std::strerror(err)};
}

void Fail(int16_t number, const std::string& detail) { throw DoorFailure{number, 0, detail}; }
