#pragma once
// Common ground of the line-oriented drop-file tests: files joined the way boards write them,
// and the part of start-up that follows every reader.
#include <initializer_list>
#include <string>

#include "door_fixture.h"
#include "dropfiles/door_session.h"

class LineFamilyTest : public DoorTest {
 protected:
  // Lines ending CR LF, as DOS boards and the door's writers end them.
  static std::string Crlf(std::initializer_list<std::string> lines) { return Joined(lines, "\r\n"); }
  // Lines ending LF alone, as boards on Linux write them.
  static std::string Lf(std::initializer_list<std::string> lines) { return Joined(lines, "\n"); }

  // What start-up does once the reader returned, and the time left the status line computes
  // for a caller who leaves at once.
  static void AfterStartUp() {
    if (session.userFirstName.empty()) {
      size_t space = session.userName.find(' ');
      if (space != std::string::npos) session.userFirstName = session.userName.substr(0, space);
    }
    session.localMode = session.baudText == "LOCAL" ? 1 : 0;
    session.timeRemaining = session.minutesLeft;
  }

 private:
  static std::string Joined(std::initializer_list<std::string> lines, const char* end) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + end;
    return bytes;
  }
};
