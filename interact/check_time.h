#pragma once
#include <cstdint>

// Ends the door for an idle caller or a used-up time limit; refreshes an idle tty line.
void CheckTime(int32_t& lastActivity);
