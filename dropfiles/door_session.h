#pragma once
// The one process-wide record of what the door knows about the caller, the line and itself.
// Every text starts empty and every number at 0. Flags follow two conventions: -1/0 for the
// sysop switches and terminal flags, 1/0 where a field says so.
#include <array>
#include <cstdint>
#include <string>

struct DoorSession {
  // Door configuration
  std::string dropFilePath;
  std::string bbsName;
  std::string sysopFirstName, sysopLastName, sysopName;
  int16_t comIrq = 0;

  // Line and connection
  int16_t comPort = 0;
  std::string comPortText;
  int16_t localMode = 0;          // 1/0
  std::string baudText;
  std::string lockedBaudText;
  int16_t parityDataBits = 0;
  int16_t nodeNumber = 0;
  int16_t errorCorrecting = 0;    // 1/0 or -1/0, by family

  // Sysop toggles (-1/0)
  int16_t screenOn = 0;
  int16_t printerOn = 0;
  int16_t pageBell = 0;
  int16_t callerAlarm = 0;
  std::string sysopExitFlag;      // "", " ", "N" or "X"

  // Caller identity
  std::string userName, userFirstName, userLastName, userAlias, userCity;
  std::string homePhone, workPhone;
  std::string userPassword;       // carried back unchanged; never logged or shown
  std::string birthDate;
  int16_t userRecordNumber = 0;
  int32_t securityLevel = 0;

  // Terminal
  std::string graphicsText;
  int16_t ansiOn = 0;             // -1/0
  int16_t ansiDetected = 0;       // -1/0
  std::string ansiSupportedText;
  int16_t pageLength = 0;
  std::string expertText;
  int16_t defaultColor = 0;

  // Time (minutes unless stated)
  int16_t minutesLeft = 0;
  std::string callStartText;      // HH:MM
  int16_t callStartMinute = 0;
  int16_t doorStartMinute = 0;
  int16_t timeAdjust = 0;
  int16_t minutesUsed = 0;
  int16_t timeRemaining = 0;
  std::string secondsLeftText;
  int16_t timeCredits = 0;
  std::string eventTime, lastCallTime;
  std::string lastCallDate;
  std::string expirationDate, lastNewFilesDate;

  // Statistics
  int16_t timesOn = 0;
  int32_t uploads = 0, downloads = 0;
  int32_t todayDownloadK = 0, maxDailyDownloadK = 0;
  int32_t totalUploadK = 0, totalDownloadK = 0;
  int16_t maxDailyFiles = 0;
  int32_t filesToday = 0;
  int16_t doorsOpened = 0;
  int16_t messagesLeft = 0;
  std::string userComment;

  // BBS context
  std::string dropBbsName;
  std::string conferencesText, conferenceExitedText;
  std::string defaultProtocol;
  std::string mainDirPath, genDirPath, sysopNameFromDropFile;
  std::string recordLockingText;
  std::string lastLineText;

  // Door state
  int16_t dropFileKind = 0;       // 0 none, 1..10 the families
  std::string programName, programVersion;
  std::string crlf, escChar, spaceChar;
  int16_t inactivityTimeoutSeconds = 0;
  int32_t lastActivitySecond = 0;
  int16_t cursorRow = 0, cursorColumn = 0;
  int16_t literalNextWrite = 0;
  std::string inputResult;
  int16_t skipInputNewLine = 0;   // 1/0
  int16_t chatActive = 0;         // 1/0
  int16_t helpLineShown = 0;      // 1/0

  // Carried from reader to writer by one family only.
  // DOOR.SYS
  std::string baudLineText;
  int16_t doorSysLinesRead = 0;   // how many lines the file had: a long file is written back long
  // PCBoard
  std::string pcboardRecord;      // 128 bytes as read
  std::string usersSysRecord;     // 258 bytes as read
  std::string usersFilePath;
  int32_t downloadLimitBytes = 0;
  std::string nodeChatText;
  std::string languageText;
  int16_t elapsedTimeOn = 0;
  int32_t dailyDownloadBytes = 0, totalDownloadBytes = 0, totalUploadBytes = 0;
  int16_t lastConference = 0, messagesRead = 0;
  int16_t deleteFlag = 0;
  // DORINFOx.DEF
  std::string sysopFirstNameText, sysopLastNameText;
  std::string connectLineText;
  // CALLINFO.BBS: lines 10, 11, 18, 24, 27, 28, 32, 33, 34, 36 by line number
  std::array<std::string, 37> callinfoLines{};
  int32_t callinfoLine16 = 0;
  // SFDOORS.DAT: lines 9, 10, 17..20, 22, 23 by line number; numbers of lines 8, 14, 15, 25
  std::array<std::string, 34> sfdoorsLines{};
  int32_t sfdoorsLine8 = 0;
  int16_t sfdoorsLine14 = 0;
  int32_t sfdoorsLine15 = 0;
  int32_t sfdoorsLine25 = 0;
  int32_t sfdoorsLine16 = 0;
  // TRIBBS.SYS
  std::string tribbsLine15;
};

extern DoorSession session;

// Drop-file families, as kept in dropFileKind.
enum DropFileKind : int16_t {
  kKindNone = 0,
  kKindPcboardSys = 1,
  kKindUsersSys = 2,
  kKindDoorSys = 3,
  kKindCallinfoBbs = 4,
  kKindChainTxt = 5,
  kKindDorinfoDef = 6,
  kKindSfdoorsDat = 7,
  kKindUserinfoDat = 8,
  kKindGtuserBbs = 9,
  kKindTribbsSys = 10,
};
