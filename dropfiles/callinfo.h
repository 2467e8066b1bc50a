#pragma once
// CALLINFO.BBS: reader and writer.
void ReadCallinfoBbs();
void WriteCallinfoBbs();
