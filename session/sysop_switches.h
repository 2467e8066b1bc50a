#pragma once
// The sysop's switches: as the drop file gave them at start-up and as the hot keys left them.
// The local display switch (F9) is live in the output layer while the door runs; start-up hands
// it over and the shutdown takes it back for the write-back.

// The PCBoard sysop exit flag (Alt+X, Alt+N): the byte at offset 8 of PCBOARD.SYS.
enum class SysopExitFlag {
  Unset,   // the file had a blank there, or no PCBoard file was read
  Blank,   // toggled off again: written as a blank
  Normal,  // 'N'
  Exit,    // 'X'
};

struct SysopSwitches {
  bool screenOn = false;     // the local screen shows the session (F9)
  bool printerOn = false;    // F3
  bool pageBell = false;     // F4
  bool callerAlarm = false;  // F7
  SysopExitFlag exitFlag = SysopExitFlag::Unset;
};
