#pragma once
// GTUSER.BBS: one line of words; read only.
#include <string>
#include <vector>

#include "session/session.h"

// configLines: the door configuration file's lines; lines 5 and 6 give the port and the node,
// which GTUSER.BBS does not carry. They are taken before the file is looked for.
void ReadGtuserBbs(const std::string& path, Session& session, const std::vector<std::string>& configLines);
