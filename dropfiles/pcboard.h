#pragma once
// The PCBoard family: PCBOARD.SYS, and USERS.SYS with the PCBOARD.SYS beside it; both read the
// users file that PCBOARD.DAT names.
#include <cstdint>
#include <string>

#include "session/session.h"

// What the family carries from its readers to its writers besides the session.
struct PcboardCarried {
  std::string pcboardRecord;       // PCBOARD.SYS record 1 as read (128 bytes)
  std::string usersSysRecord;      // USERS.SYS record 1 as read (258 bytes; USERS.SYS only)
  std::string usersFilePath;       // PCBOARD.DAT line 29 as read
  int32_t downloadLimitBytes = 0;  // the allowance the board stores in kilobytes, times 1024
  std::string nodeChatText;        // PCBOARD.SYS offset 12
  std::string languageText;        // PCBOARD.SYS offset 80 (PCBOARD.SYS only)
  char exitFlagByte = ' ';         // offset 8 as read: written back while the sysop leaves the flag be
  int16_t elapsedTimeOn = 0;       // minutes on today as the user record stores them
  // USERS.SYS values carried back unchanged.
  int32_t dailyDownloadBytes = 0, totalDownloadBytes = 0, totalUploadBytes = 0;
  int16_t lastConference = 0, messagesRead = 0, deleteFlag = 0;
};

// The byte PCBOARD.SYS offset 8 is written as: the flag the sysop set, or the byte read.
char SysopExitFlagByte(SysopExitFlag flag, char asRead);

// Readers: throw DropFailure, Missing (PCBOARD.SYS missing), CompanionUnreadable (USERS.SYS
// without a usable PCBOARD.SYS beside it) or NoCaller (an empty connect speed).
PcboardCarried ReadPcboardSys(const std::string& path, Session& session);
PcboardCarried ReadUsersSys(const std::string& path, Session& session);
// Writers: PCBOARD.SYS at path; or the PCBOARD.SYS beside the USERS.SYS at path, then USERS.SYS.
void WritePcboardSys(const std::string& path, const Session& session, const PcboardCarried& carried);
void WriteUsersSys(const std::string& path, const Session& session, const PcboardCarried& carried);
