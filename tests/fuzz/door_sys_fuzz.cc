// DOOR.SYS: the input is the file. A read that succeeds is written back and the written file read
// again: it must give the same facts (caller, sysop switches, the speed line carried), and its own
// write-back must be the same bytes, so the shutdown never hands the board a file that reads
// differently from the one it wrote.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "dropfiles/door_sys.h"
#include "tests/fuzz/fuzz_harness.h"

namespace {

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "does not hold: %s\n", what);
  std::abort();
}

// Shows where two fact texts part before the abort, for the finding's report.
void CheckSame(const std::string& before, const std::string& after) {
  if (before == after) return;
  size_t at = 0;
  while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
  const size_t from = before.rfind('\x1f', at) == std::string::npos ? 0 : before.rfind('\x1f', at) + 1;
  std::fprintf(stderr, "facts part at field %zu:\n first: %s\n again: %s\n",
               static_cast<size_t>(std::count(before.begin(), before.begin() + from, '\x1f')),
               before.substr(from, 80).c_str(), after.substr(from, 80).c_str());
  std::abort();
}

struct Read {
  Session session;
  DoorSysCarried carried;
};

// Every fact a DOOR.SYS line fills, as one text to compare.
std::string Facts(const Read& read) {
  const Session& s = read.session;
  const CallerFacts& c = s.caller;
  const DoorSysCarried& d = read.carried;
  std::string all;
  const auto text = [&](const std::string& field) { all += field + '\x1f'; };
  const auto number = [&](long long field) { all += std::to_string(field) + '\x1f'; };
  for (const std::string* field : {&c.comPortText,
                                   &c.baudText,
                                   &c.lockedBaudText,
                                   &c.userName,
                                   &c.userCity,
                                   &c.homePhone,
                                   &c.workPhone,
                                   &c.userPassword,
                                   &d.secondsLeftText,
                                   &c.graphicsText,
                                   &c.expertText,
                                   &c.conferencesText,
                                   &c.conferenceExitedText,
                                   &c.expirationDate,
                                   &c.defaultProtocol,
                                   &c.birthDate,
                                   &d.mainDirPath,
                                   &d.genDirPath,
                                   &d.sysopNameFromDropFile,
                                   &c.userAlias,
                                   &d.eventTime,
                                   &c.ansiSupportedText,
                                   &c.recordLockingText,
                                   &c.lastNewFilesDate,
                                   &c.callStartText,
                                   &d.lastCallTime,
                                   &c.userComment})
    text(*field);
  for (long long field : {static_cast<long long>(c.comPort),         static_cast<long long>(c.localMode),
                          static_cast<long long>(d.parityDataBits),  static_cast<long long>(c.nodeNumber),
                          static_cast<long long>(c.securityLevel),   static_cast<long long>(c.timesOn),
                          static_cast<long long>(c.minutesLeft),     static_cast<long long>(c.ansiOn),
                          static_cast<long long>(c.pageLength),      static_cast<long long>(c.userRecordNumber),
                          static_cast<long long>(c.uploads),         static_cast<long long>(c.downloads),
                          static_cast<long long>(c.todayDownloadK),  static_cast<long long>(c.maxDailyDownloadK),
                          static_cast<long long>(c.errorCorrecting), static_cast<long long>(d.defaultColor),
                          static_cast<long long>(d.timeCredits),     static_cast<long long>(c.callStartMinute),
                          static_cast<long long>(d.maxDailyFiles),   static_cast<long long>(c.filesToday),
                          static_cast<long long>(c.totalUploadK),    static_cast<long long>(c.totalDownloadK),
                          static_cast<long long>(d.doorsOpened),     static_cast<long long>(c.messagesLeft),
                          static_cast<long long>(s.sysop.screenOn),  static_cast<long long>(s.sysop.printerOn),
                          static_cast<long long>(s.sysop.pageBell),  static_cast<long long>(s.sysop.callerAlarm)})
    number(field);
  return all;
}

// The read as start-up and the status line leave it for a caller who leaves at once.
Read ReadAsTheDoorDoes(const std::string& path) {
  Read read;
  Carried carried = ReadFamily(FamilyEntryOf(Family::DoorSys), path, read.session);
  read.carried = std::get<DoorSysCarried>(carried);
  read.session.caller.localMode = read.session.caller.baudText == "LOCAL";
  read.session.time.timeRemaining = read.session.caller.minutesLeft;
  read.session.time.minutesUsed = read.session.caller.minutesUsed;
  return read;
}

// A file read short is written back short: up to the first empty line of 33..37, the lines after
// it dropped. What the re-read can give back is the first read without those.
Read AsWrittenShort(const Read& read) {
  Read kept = read;
  if (read.carried.linesRead >= 37) return kept;
  DoorSysCarried& d = kept.carried;
  std::string* const lines33to37[] = {&d.mainDirPath, &d.genDirPath, &d.sysopNameFromDropFile,
                                      &kept.session.caller.userAlias, &d.eventTime};
  bool cut = false;
  for (std::string* line : lines33to37) {
    cut = cut || line->empty();
    if (cut) line->clear();
  }
  return kept;
}

void WriteBack(const std::string& path, const Read& read) {
  WriteFamily(FamilyEntryOf(Family::DoorSys), path, read.session, Carried{read.carried});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSeed("remote-crlf",
           "COM1:\r\n38400\r\n8\r\n1\r\n38400\r\nY\r\nN\r\nY\r\nY\r\nJohn Smith\r\nSpringfield, IL\r\n"
           "555-123-4567\r\n555-765-4321\r\nSECRET\r\n50\r\n12\r\n01/02/93\r\n3600\r\n60\r\nGR\r\n24\r\nN\r\n"
           "1,2,3\r\n5\r\n12/31/99\r\n7\r\nZ\r\n3\r\n10\r\n0\r\n1024\r\n01/01/70\r\n/sbbs/data/\r\n"
           "/sbbs/text/\r\nThe Sysop\r\n\r\n00:00\r\nY\r\nY\r\nY\r\n7\r\n0\r\n01/30/93\r\n12:05\r\n11:00\r\n"
           "10\r\n0\r\n100\r\n200\r\nA comment\r\n4\r\n2\r\n");
  FuzzSeed("local-short-lf", "COM0:\n0\n8\n1\n0\nY\nN\nN\nN\nSYSOP\nHERE\n\n\n\n255\n1\n\n\n999\nNG\n");
  FuzzSeed("short-form",
           "COM2:\n19200\n8\n2\n19200\n N\nN\nN\nN\nJane\n\n\n\n\n10\n1\n12-20-26\n600\n10\nGR\n"
           "24\nY\n\n\n\n1\nX\n0\n0\n0\n0\n\n/bbs/\n\n\nJ\n");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzReset();
  const std::string path = FuzzPath("DOOR.SYS");
  FuzzWriteFile("DOOR.SYS", std::string_view(reinterpret_cast<const char*>(data), size));
  Read first;
  try {
    first = ReadAsTheDoorDoes(path);
  } catch (const DoorFailure&) {
    return 0;
  }
  WriteBack(path, first);
  const std::string written = FuzzReadFile("DOOR.SYS");
  const Read again = ReadAsTheDoorDoes(path);  // the door's own file is never refused
  CheckSame(Facts(AsWrittenShort(first)), Facts(again));
  // Line 17 is read as MM-DD-YY from any MM?DD?YY; a date in that form must come back as it is.
  const std::string& date = first.session.caller.lastCallDate;
  if (date.size() == 8 && date[2] == '-' && date[5] == '-') CheckSame(date, again.session.caller.lastCallDate);
  Check(again.carried.baudLineText == first.carried.baudLineText, "line 2 comes back as read");
  WriteBack(path, again);
  if (date.size() == 8 && date[2] == '-' && date[5] == '-')
    Check(FuzzReadFile("DOOR.SYS") == written, "the write-back of the write-back is the same file");
  return 0;
}
