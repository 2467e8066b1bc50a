#include "dropfiles/drop_file_exists.h"

#include "platform/files.h"
#include "platform/screen.h"
#include "runtime/error_trap.h"
#include "runtime/startup.h"

void dropFileExists(const std::string& path, int16_t tag) {
  // Resolved without regard to case, as DOS matched names; nothing is opened or created here.
  if (FileExists(path)) return;
  OpenSysopConsole();
  ScreenClear();
  ConsoleWrite("\a");
  ScreenSetColor(12, 0);
  ScreenSetCursor(19, 20);
  ConsoleWrite("Error reading System File!!");
  TrapWait(3);  // a hang-up now must not write back a file that was never read
  ErrorTrap(53, tag);
}
