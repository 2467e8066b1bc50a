#pragma once
// DOOR.SYS, the 52-line drop file: reader and writer.
void ReadDoorSys();
void WriteDoorSys();
