#pragma once
// USERINFO.DAT: read after the DOOR.SYS beside it; the DOOR.SYS is what is written back.
void ReadUserinfoDat();
