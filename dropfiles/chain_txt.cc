#include "dropfiles/chain_txt.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void ReadChainTxt() {}
