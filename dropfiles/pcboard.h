#pragma once
// The PCBoard family: PCBOARD.SYS, USERS.SYS, PCBOARD.DAT and the users file.
void ReadPcboardSys();
void ReadUsersSys();
void ReadPcboardDat();
void WritePcboardSys();
void WriteUsersSys();
