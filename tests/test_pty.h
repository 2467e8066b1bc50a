#pragma once
// A pseudo-terminal of 80x25 for tests that need a real terminal: the master side for the test,
// the slave side's path for the door.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>

#include <string>

// Returns the master descriptor (-1 on failure) and puts the slave's path in slavePath.
inline int OpenTestPty(std::string& slavePath) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return -1;
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close(master);
    return -1;
  }
  slavePath = ptsname(master);
  winsize size{25, 80, 0, 0};
  ioctl(master, TIOCSWINSZ, &size);
  return master;
}
