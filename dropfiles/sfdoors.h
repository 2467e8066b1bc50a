#pragma once
// SFDOORS.DAT: reader and writer.
void ReadSfdoorsDat();
void WriteSfdoorsDat();
