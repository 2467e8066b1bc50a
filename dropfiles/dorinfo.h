#pragma once
// DORINFOx.DEF: reader and writer.
void ReadDorinfoDef();
void WriteDorinfoDef();
