#pragma once
// TRIBBS.SYS: reader and writer.
void ReadTribbsSys();
void WriteTribbsSys();
