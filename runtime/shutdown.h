#pragma once
#include <string>

// The one orderly way out: farewell in mode "Y", the drop file written back, the line released,
// exit code 0 (thrown as DoorExit).
[[noreturn]] void ShutDown(std::string mode);
