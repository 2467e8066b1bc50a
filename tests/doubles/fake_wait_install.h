#pragma once
// Between the fake clock and the fake wait only: ClockUseFake installs the fake wait with it.
void WaitInstallFake();
