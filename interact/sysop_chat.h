#pragma once
#include "platform/screen.h"

void SysopChat();
void SysopShell();
void RepaintScreen(const ScreenBuffer& buffer);
