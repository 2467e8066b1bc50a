#include "dropfiles/families.h"
#include "output/display_text.h"
#include "output/screen_control.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "runtime/carrier_watch.h"
#include "runtime/command_line.h"
#include "runtime/door.h"
#include "runtime/door_clock.h"
#include "runtime/error_trap.h"
#include "session/numbers.h"

namespace {

// How long the door waits at the end for the caller's side to take its last bytes.
constexpr int64_t kLastBytesWaitMs = 2000;

// The watch stays armed through the farewell: a line found gone by one of its sends ends the door
// through the carrier loss, whose quiet shutdown still writes the drop file back.
void SayFarewell(Door& door) {
  const Session& session = door.session;
  NewLines(door, 1);
  CarrierWatchPoll(door);
  DisplayText(door, FillText(session.texts.farewellThanks, "PROGRAM", session.config.programName),
              TextStyle{.foreground = 14}, Placement{.newLineAfter = true, .centre = true});
  CarrierWatchPoll(door);
  NewLines(door, 1);
  CarrierWatchPoll(door);
  DisplayText(door, FillText(session.texts.farewellReload, "BBS", TrimBlanks(session.config.bbsName)),
              TextStyle{.foreground = 11}, Placement{.centre = true});
  CarrierWatchPoll(door);
  DisplayText(door, " ", TextStyle{.foreground = 15}, Placement{.newLineAfter = true});
  CarrierWatchPoll(door);
}

// Nothing was read (no family), so nothing can be written back.
void ShowWriteError(Door& door) {
  ShowErrorBanner(door.session.texts.errorScreen);
  ConsoleWrite(door.session.texts.errorScreen.writeFailed + "\r\n");
  WaitSeconds(door, 4);
}

void WriteBack(Door& door) {
  if (door.drop.family == Family::None) {
    ShowWriteError(door);
    return;
  }
  // CHAIN.TXT and GTUSER.BBS are read only: nothing is written for them.
  WriteFamily(FamilyEntryOf(door.drop.family), door.drop.path, door.session, door.drop.carried);
}

}  // namespace

void ShutDown(Door& door, Farewell farewell) {
  // Every file is opened, used and closed within one operation, so none is open here.
  if (HasLocalWord(ProcessCommandTail())) {
    ConsoleWrite("\r\n" + door.session.texts.returningToDos + "\r\n");
  } else {
    if (farewell == Farewell::Yes) SayFarewell(door);
    WriteBack(door);
  }
  EndCallerColours(door);  // the board's next text inherits nothing from the door's last clear
  if (!door.session.caller.localMode && SerialIsOpen()) {
    // The folder syncs put off until the run's end go while the board takes the last screen, so
    // that the drain mostly finds it taken. A failed sync is let go, as at the run's end: nothing
    // left depends on those renames.
    SerialFlush();
    try {
      FileSyncGatheredFolders();
    } catch (const DoorFailure&) {
    }
    // The board may stop reading the caller's line as soon as the door has exited: the last
    // screen must have left first (not after a hang-up, which SerialDrain sees at once).
    SerialDrain(kLastBytesWaitMs);
    SerialClose();
  }
  throw DoorExit{0};
}
