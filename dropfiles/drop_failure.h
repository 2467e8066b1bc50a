#pragma once
// A read the door cannot go on from where start-up ends it otherwise than the plain trap. It is a
// DoorFailure like every other (its error and its family's tag, so that whoever knows only
// DoorFailure still gets a failure with its number), and start-up, which shows the screens, reads
// the end. The readers show nothing and wait for nothing.
#include <string>
#include <utility>

#include "platform/door_error.h"
#include "platform/failure.h"

enum class DropEnd {
  // The drop file is not there; nothing was opened or created (FileNotFound). Start-up shows
  // "Error reading System File!!" and ends in the error trap with error 53 and the family's tag.
  Missing,
  // A file read together with the drop file cannot be used: the PCBOARD.SYS beside USERS.SYS is
  // missing or shorter than its 128-byte record; detail is its name. Start-up sounds the bell,
  // shows "Error reading " + name, waits 4 seconds and ends with exit code 0, writing nothing back.
  CompanionUnreadable,
  // PCBOARD.SYS with an empty connect speed: the board ran the door with no caller. Start-up ends
  // at once with exit code 0, showing and writing nothing.
  NoCaller,
  // A board's own drop file that does not fit the sysop's description of it, or a description
  // that does not parse (MalformedFile); detail says which file, which line and what is wrong, in
  // a sentence for the sysop's screen and the error log. It quotes the sysop's description but
  // nothing of the board's file (the caller's facts stay out of the log).
  Unfit,
};

struct DropFailure : DoorFailure {
  DropEnd end = DropEnd::Missing;
};

[[noreturn]] inline void FailDrop(DropEnd end, DoorError error, std::string detail) {
  DropFailure failure;
  failure.error = error;
  failure.detail = std::move(detail);
  failure.end = end;
  throw failure;
}
