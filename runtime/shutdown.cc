#include "runtime/shutdown.h"

#include "dropfiles/callinfo.h"
#include "dropfiles/door_session.h"
#include "dropfiles/door_sys.h"
#include "dropfiles/dorinfo.h"
#include "dropfiles/numbers.h"
#include "dropfiles/pcboard.h"
#include "dropfiles/sfdoors.h"
#include "dropfiles/tribbs.h"
#include "output/display_text.h"
#include "platform/failure.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "runtime/door_clock.h"
#include "runtime/error_trap.h"
#include "runtime/startup.h"

namespace {

void SayFarewell() {
  NewLines(1);
  DisplayText("Thank you for using ^" + session.programName + "^", 14, 0, 0, 0, 0, 0, 1, 1, 0);
  NewLines(1);
  DisplayText("Please wait while |" + TrimBlanks(session.bbsName) + "| reloads.", 11, 0, 0, 0, 0, 0, 0, 1, 0);
  DisplayText(" ", 15, 0, 0, 0, 0, 0, 1, 0, 0);
}

void ShowWriteError() {
  ShowErrorBanner();
  ConsoleWrite("Error writing System File!!\r\n");
  WaitSeconds(4);
}

// USERINFO.DAT is never rewritten: the DOOR.SYS beside it is, and the path is put back after.
void WriteDoorSysBesideUserinfo() {
  const std::string userinfoPath = session.dropFilePath;
  session.dropFilePath = userinfoPath.substr(0, userinfoPath.size() >= 12 ? userinfoPath.size() - 12 : 0) + "DOOR.SYS";
  try {
    WriteDoorSys();
  } catch (...) {
    session.dropFilePath = userinfoPath;
    throw;
  }
  session.dropFilePath = userinfoPath;
}

void WriteBack() {
  switch (session.dropFileKind) {
    case kKindPcboardSys: WritePcboardSys(); break;
    case kKindUsersSys: WriteUsersSys(); break;
    case kKindDoorSys: WriteDoorSys(); break;
    case kKindCallinfoBbs: WriteCallinfoBbs(); break;
    case kKindChainTxt: break;  // CHAIN.TXT is not rewritten
    case kKindDorinfoDef: WriteDorinfoDef(); break;
    case kKindSfdoorsDat: WriteSfdoorsDat(); break;
    case kKindUserinfoDat: WriteDoorSysBesideUserinfo(); break;
    case kKindGtuserBbs: break;  // GTUSER.BBS is not rewritten
    case kKindTribbsSys: WriteTribbsSys(); break;
    default: ShowWriteError(); break;
  }
}

}  // namespace

void ShutDown(std::string mode) {
  // Every file is opened, used and closed within one operation, so none is open here.
  if (UpperCase(ProcessCommandTail()).find("LOCAL") != std::string::npos) {
    ConsoleWrite("\r\nReturning you to DOS\r\n");
  } else {
    if (UpperCase(mode) == "Y") SayFarewell();
    WriteBack();
  }
  if (session.localMode == 0 && SerialIsOpen()) SerialClose();
  throw DoorExit{0};
}
