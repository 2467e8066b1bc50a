#pragma once
// CHAIN.TXT: read only; never written back.
void ReadChainTxt();
