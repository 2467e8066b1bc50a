#include "interact/door_run.h"

#include "interact/status_line.h"
#include "output/status_rows.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "runtime/error_trap.h"

namespace {

// The status rows read the Door through the source registered with the output layer; the source
// goes with the Door, so nothing can reach it once the run has ended.
struct StatusLineInstalled {
  explicit StatusLineInstalled(Door& door) { InstallStatusLine(door); }
  ~StatusLineInstalled() { OutputSetStatusSource(nullptr); }
  StatusLineInstalled(const StatusLineInstalled&) = delete;
  StatusLineInstalled& operator=(const StatusLineInstalled&) = delete;
};

}  // namespace

void DoorRun(const DoorProgram& program, const DoorBody& body) {
  Door door;
  door.session.config.programName = program.name;
  door.session.config.programVersion = program.version;
  door.session.config.inactivityTimeoutSeconds = program.inactivityTimeoutSeconds;
  const StatusLineInstalled statusLine(door);
  // A door's files and the drop file most often share a folder: it is synced once, as the run
  // ends by whatever way, instead of after each rename.
  const FolderSyncsGathered folderSyncs;
  try {
    StartUp(door);
    body(door);
    ShutDown(door, Farewell::No);
  } catch (const DoorFailure& failure) {
    ErrorTrap(failure.number, failure.tag);
  }
}
