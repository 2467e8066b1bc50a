#pragma once
#include <cstdint>
#include <string>

// Shows and logs a kit failure and ends the door with exit code 0 (thrown as DoorExit).
[[noreturn]] void ErrorTrap(int16_t number, int16_t tag);
std::string ErrorMessage(int16_t number);  // the table's text, "Undefined error" when unknown
// The last chance in main: releases the line and the terminal, for an exit with code 255.
void EmergencyRelease();
