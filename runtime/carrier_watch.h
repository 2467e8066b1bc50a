#pragma once
// The carrier watch turns a lost line into an orderly end through the quiet shutdown. The
// serial line raises its carrier signal from inside a send; the door looks at it (and at the
// board's SIGHUP and SIGTERM) at its step boundaries through CarrierWatchPoll.
[[noreturn]] void CarrierLost();
void CarrierWatchArm();
void CarrierWatchDisarm();
bool CarrierWatchArmed();
void CarrierWatchPoll();   // a step boundary: runs CarrierLost (or the quiet shutdown for SIGTERM) once
