#pragma once
// The continue prompt on row 23.
#include "runtime/door.h"

void PressEnter(Door& door);
