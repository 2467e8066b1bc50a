#pragma once
// GTUSER.BBS: one line of words; read only.
void ReadGtuserBbs();
