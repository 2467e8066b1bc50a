#pragma once
// What the drop file told the door about the caller, the line and the board. Readers fill it;
// writers render from it and never change it. Flags are bool here: the files' own conventions
// (-1/0, 1/0, "Y"/"N", "TRUE"/"FALSE") live only in each family's reader and writer. A fact only
// one family holds and gives back (DOOR.SYS's event time, PCBOARD.SYS's language) is not here: it
// is in what that family carries from its reader to its writer.
#include <cstdint>
#include <string>

struct CallerFacts {
  // Line and connection
  int16_t comPort = 0;
  std::string comPortText;  // the port as the file wrote it, written back as read
  bool localMode = false;   // no caller on a line: the sysop at the keyboard
  std::string baudText;     // the connect speed, "LOCAL" for a local session
  std::string lockedBaudText;
  int16_t nodeNumber = 0;
  bool errorCorrecting = false;

  // Identity
  std::string userName, userFirstName, userLastName, userAlias, userCity;
  std::string homePhone, workPhone;
  std::string userPassword;  // carried back unchanged; never logged or shown
  std::string birthDate;
  int16_t userRecordNumber = 0;
  int32_t securityLevel = 0;

  // Terminal
  std::string graphicsText;
  bool ansiOn = false;        // the caller's terminal takes colour sequences
  bool ansiDetected = false;  // the caller's terminal takes cursor positioning (TRIBBS.SYS writes it back)
  std::string ansiSupportedText;
  int16_t pageLength = 0;
  std::string expertText;

  // Time as the board granted it (minutes unless stated)
  int16_t minutesLeft = 0;
  std::string callStartText;    // HH:MM
  int16_t callStartMinute = 0;  // minute of the day of callStartText
  int16_t minutesUsed = 0;      // as the board wrote it (PCBOARD.SYS)
  std::string lastCallDate;
  std::string expirationDate, lastNewFilesDate;

  // Statistics
  int16_t timesOn = 0;
  int32_t uploads = 0, downloads = 0;
  int32_t todayDownloadK = 0, maxDailyDownloadK = 0;
  int32_t totalUploadK = 0, totalDownloadK = 0;
  int32_t filesToday = 0;
  int16_t messagesLeft = 0;
  std::string userComment;

  // Board context
  std::string dropBbsName;
  std::string conferencesText, conferenceExitedText;
  std::string defaultProtocol;
  std::string recordLockingText;
  std::string lastLineText;
};
