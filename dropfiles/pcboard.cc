#include "dropfiles/pcboard.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ReadPcboardSys() {}
void ReadUsersSys() {}
void ReadPcboardDat() {}
void WritePcboardSys() {}
void WriteUsersSys() {}
