#pragma once
// The door's error numbers and the texts the error trap shows for them: the one table of them.
//
// The number is what the error log holds ("ERROR #  53  in Line 30 ..."), so a row keeps its
// number for good; a new kind of failure is a new row. The enum and the text table are both made
// from the rows below, so no number is without its text, and the checks after them hold the rows
// in ascending order (no number twice) with a text each. A number that is no row (read back from
// somewhere, or cast) shows "Undefined error" and is logged as it is.
//
// What raises each: IllegalFunctionCall a call that cannot be served as set up (the shell with no
// sysop's terminal, a GTUSER.BBS line short of its layout); Overflow a number out of range;
// OutOfMemory a file too large to hold; TypeMismatch a number field that holds no number;
// DeviceTimeout another node keeping the ledger lock past the wait; MalformedFile a file longer
// than its kind may be or not of its shape; NotCurrent a shared folder whose view may be stale;
// the others the failed system calls of their name (ErrorForErrno).
#include <cstdint>
#include <string_view>

#define DOOR_ERROR_ROWS(ROW)                           \
  ROW(IllegalFunctionCall, 5, "Illegal Function Call") \
  ROW(Overflow, 6, "Overflow")                         \
  ROW(OutOfMemory, 7, "Out of Memory")                 \
  ROW(TypeMismatch, 13, "Type Mismatch")               \
  ROW(DeviceTimeout, 24, "Device Timeout")             \
  ROW(BadFileNumber, 52, "Bad File Number")            \
  ROW(FileNotFound, 53, "File not found")              \
  ROW(MalformedFile, 54, "Bad File Mode")              \
  ROW(DeviceIo, 57, "Device I/O Error")                \
  ROW(FileExists, 58, "File Already Exists")           \
  ROW(DiskFull, 61, "Disk Full")                       \
  ROW(InputPastEnd, 62, "Input Past End")              \
  ROW(BadRecordNumber, 63, "Bad record number")        \
  ROW(BadFileName, 64, "Bad file name")                \
  ROW(DeviceUnavailable, 68, "Device unavailable")     \
  ROW(PermissionDenied, 70, "Permission denied")       \
  ROW(NotCurrent, 71, "Disk not ready")                \
  ROW(PathFileAccess, 75, "Path/File access error")    \
  ROW(PathNotFound, 76, "Path not found")

enum class DoorError : int16_t {
#define DOOR_ERROR_ENUMERATOR(name, number, text) name = number,
  DOOR_ERROR_ROWS(DOOR_ERROR_ENUMERATOR)
#undef DOOR_ERROR_ENUMERATOR
};

struct DoorErrorRow {
  DoorError error;
  std::string_view text;
};

inline constexpr DoorErrorRow kDoorErrorTable[] = {
#define DOOR_ERROR_TABLE_ROW(name, number, text) {DoorError::name, text},
    DOOR_ERROR_ROWS(DOOR_ERROR_TABLE_ROW)
#undef DOOR_ERROR_TABLE_ROW
};

#undef DOOR_ERROR_ROWS

inline constexpr std::string_view kUndefinedErrorText = "Undefined error";

constexpr int16_t DoorErrorNumber(DoorError error) { return static_cast<int16_t>(error); }

constexpr std::string_view DoorErrorText(DoorError error) {
  for (const DoorErrorRow& row : kDoorErrorTable)
    if (row.error == error) return row.text;
  return kUndefinedErrorText;
}

namespace door_error_checks {
constexpr bool AscendingWithTexts() {
  for (size_t n = 0; n < std::size(kDoorErrorTable); ++n) {
    if (kDoorErrorTable[n].text.empty() || kDoorErrorTable[n].text == kUndefinedErrorText) return false;
    if (n > 0 && DoorErrorNumber(kDoorErrorTable[n - 1].error) >= DoorErrorNumber(kDoorErrorTable[n].error))
      return false;
  }
  return true;
}
static_assert(AscendingWithTexts(), "error rows: ascending numbers, none twice, each with a text of its own");
static_assert(DoorErrorNumber(kDoorErrorTable[0].error) > 0, "error numbers are positive");
}  // namespace door_error_checks
