#pragma once
// The carrier watch turns a lost line into an orderly end through the quiet shutdown. A send
// only records that it found the line gone (the serial line's carrier signal); the door acts on
// that record, and on the board's SIGHUP and SIGTERM, at its step boundaries: CarrierWatchPoll.
#include "runtime/door.h"

[[noreturn]] void CarrierLost(Door& door);  // the notice on the local screen, then the quiet shutdown
void CarrierWatchArm(Door& door);
void CarrierWatchDisarm(Door& door);
bool CarrierWatchArmed(const Door& door);
void CarrierWatchPoll(Door& door);  // a step boundary: runs CarrierLost (or the quiet shutdown for SIGTERM) once
