#pragma once
// Common ground of the line-oriented drop-file tests: a fresh session, files joined the way
// boards write them, and the part of start-up that follows every reader.
#include <initializer_list>
#include <string>
#include <vector>

#include "door_fixture.h"
#include "dropfiles/families.h"
#include "session/session.h"

class LineFamilyTest : public DoorTest {
 protected:
  // Lines ending CR LF, as DOS boards and the door's writers end them.
  static std::string Crlf(std::initializer_list<std::string> lines) { return JoinedLines(lines, "\r\n"); }
  // Lines ending LF alone, as boards on Linux write them.
  static std::string Lf(std::initializer_list<std::string> lines) { return JoinedLines(lines, "\n"); }

  // Lines 1..52 of a remote caller's DOOR.SYS (index 0 unused): an empty alias on line 36, a
  // blank before a number and a flag as some boards write them.
  static std::vector<std::string> DoorSysLines() {
    return {"",
            "COM1:",
            "38400",
            " 8",
            "1",
            "38400",
            " Y",
            "N",
            "Y",
            "Y",
            "John Smith",
            "Springfield, IL",
            "555-123-4567",
            "555-765-4321",
            "SECRET",
            "50",
            "12",
            "01/02/93",
            "3600",
            "60",
            "GR",
            "24",
            "N",
            "1,2,3",
            "5",
            "12/31/99",
            "7",
            "Z",
            "3",
            "10",
            "0",
            "1024",
            "01/01/70",
            "/sbbs/data/",
            "/sbbs/text/",
            "The Sysop",
            "",
            "00:00",
            "Y",
            "Y",
            "Y",
            "7",
            "0",
            "01/30/93",
            "12:05",
            "11:00",
            "10",
            "0",
            "100",
            "200",
            "A comment",
            "4",
            "2"};
  }
  // The lines first..last joined, each followed by end.
  static std::string Joined(const std::vector<std::string>& lines, size_t first, size_t last, const std::string& end) {
    std::string bytes;
    for (size_t n = first; n <= last; ++n) bytes += lines[n] + end;
    return bytes;
  }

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
