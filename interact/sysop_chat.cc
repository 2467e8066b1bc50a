#include "interact/sysop_chat.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void SysopChat() {}
void SysopShell() {}
void RepaintScreen(const ScreenBuffer& buffer) {}
