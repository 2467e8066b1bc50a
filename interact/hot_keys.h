#pragma once
// The sysop's hot keys at the local keyboard, acted on by every pass of GetInput: one table of
// key to action.
#include "platform/keyboard.h"
#include "runtime/door.h"

// Acts on a sysop's key, from the console or from the steering monitor. Returns true when the key
// ends the current input: the sysop's Esc in a chat, which leaves the escape character alone as
// the line.
bool HotKey(Door& door, const KeyEvent& key, KeyOrigin origin = KeyOrigin::Console);
// F9: the sysop's terminal stops showing the page (a "display off" mark instead), or shows it
// again with fresh status rows. The page itself, and so the monitors, go on as before.
void DisplaySwitch(Door& door);
