#pragma once
// Common ground of the line-oriented drop-file tests: a fresh session, files joined the way
// boards write them, and the part of start-up that follows every reader.
#include <initializer_list>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "door_sys_sample.h"
#include "dropfiles/families.h"
#include "session/session.h"

class LineFamilyTest : public DoorTest, public DoorSysSample {
 protected:
  // Lines ending CR LF, as DOS boards and the door's writers end them.
  static std::string Crlf(std::initializer_list<std::string> lines) { return JoinedLines(lines, "\r\n"); }
  // Lines ending LF alone, as boards on Linux write them.
  static std::string Lf(std::initializer_list<std::string> lines) { return JoinedLines(lines, "\n"); }

  // What start-up does once the reader returned, and the time figures the status line computes
  // for a caller who leaves at once.
  void AfterStartUp() {
    CallerFacts& caller = session.caller;
    if (caller.userFirstName.empty()) {
      size_t space = caller.userName.find(' ');
      if (space != std::string::npos) caller.userFirstName = caller.userName.substr(0, space);
    }
    caller.localMode = caller.baudText == "LOCAL";
    session.time.timeRemaining = caller.minutesLeft;
    session.time.minutesUsed = caller.minutesUsed;
  }

  // The family's reader through the table, as start-up runs it: failures carry the tag.
  Carried ReadThroughTable(Family family, const std::string& path, const ReadContext& context = {}) {
    return ReadFamily(FamilyEntryOf(family), path, session, context);
  }

  Session session;

 private:
  static std::string JoinedLines(std::initializer_list<std::string> lines, const char* end) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + end;
    return bytes;
  }
};
