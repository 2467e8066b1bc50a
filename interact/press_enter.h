#pragma once
// The continue prompt on row 23.
void PressEnter();
