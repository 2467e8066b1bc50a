#include "interact/door_run.h"

#include "interact/status_line.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "runtime/error_trap.h"

void DoorRun(const DoorProgram& program, const DoorBody& body) {
  Door door;
  door.session.config.programName = program.name;
  door.session.config.programVersion = program.version;
  door.session.config.inactivityTimeoutSeconds = program.inactivityTimeoutSeconds;
  door.session.texts = program.texts;
  // A door's files and the drop file most often share a folder: it is synced once, as the run
  // ends by whatever way, instead of after each rename.
  const FolderSyncsGathered folderSyncs;
  try {
    StartUp(door);
    body(door);
    // The write-back takes the time left as the visit ends, whether or not the body's last
    // step recomputed it (a clear draws the figures last handed, and computes none).
    UpdateStatusFigures(door);
    ShutDown(door, Farewell::No);
  } catch (const DoorFailure& failure) {
    ErrorTrap(failure, door.session.texts.errorScreen);
  }
}
