#pragma once
// The door's main flow; never returns (it ends in the shutdown, thrown as DoorExit).
[[noreturn]] void DailyLimitRun();
