#pragma once
// CHAIN.TXT: read only; never written back, so it carries nothing.
#include <string>

#include "session/session.h"

void ReadChainTxt(const std::string& path, Session& session);
