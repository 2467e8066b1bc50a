#include "output/font8x8.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

