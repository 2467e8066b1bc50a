#pragma once
// Shows a text or ANSI file (CP437, as art files are drawn) to the caller and on the local
// screen, a page at a time: after each page of the caller's page length a "more" prompt asks
// whether to go on. The caller or the sysop may stop it there (N or Q), go on without prompts
// (C), or stop it while it scrolls (Ctrl-C, Ctrl-K, Ctrl-X, N or Q). The bytes go out as the
// kit's output sends every text: CP437, or UTF-8 on a UTF-8 line. A Ctrl-Z ends the file (an art
// file's SAUCE record after it is not shown). A caller without colour gets the text without its
// escape sequences. Keys typed while the file scrolls are not kept for the next input.
#include <string>

#include "runtime/door.h"

enum class ShowFileEnd {
  Shown,    // to its end
  Stopped,  // the caller or the sysop stopped it
  Missing,  // no such file: nothing was shown
};

struct ShowFileRequest {
  bool pause = true;  // false: no "more" prompts (the stop keys still work)
};

// Failures other than a missing file (a folder or a FIFO in its place, no permission) go to the
// error trap as every file read of the kit does.
ShowFileEnd ShowFile(Door& door, const std::string& path, const ShowFileRequest& request = {});

// The rows of a page before its "more" prompt: one less than the caller's page length (the
// prompt takes the last row), 23 when the drop file gave none that can hold a row and a prompt.
int ShowFilePageRows(const Door& door);
