#pragma once
// A remote caller's DOOR.SYS as a board writes it, shared by the drop-file and the start-up tests.
#include <cstddef>
#include <string>
#include <vector>

struct DoorSysSample {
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
};
