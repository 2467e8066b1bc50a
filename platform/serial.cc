/*
 * Forwards calls on the caller's line to whichever device is current, and latches a failed send or
 * flush in a carrier signal that stays up until SerialCarrierSignalClear or SerialInstall lowers
 * it.
 */
#include "platform/serial.h"

#include "platform/line_device.h"

namespace {

LineDevice* installed = nullptr;  // a test's line; nullptr: the real one
bool carrierSignal = false;

LineDevice& Device() { return installed ? *installed : RealLineDevice(); }

}  // namespace

void SerialOpen(const LineDescription& line) {
  // The carrier signal is not lowered here, so one raised by this flush outlives the reopening.
  if (Device().IsOpen()) SerialFlush();  // reopening closes: what was sent goes out first
  Device().Open(line);
}

void SerialClose() {
  SerialFlush();
  Device().Close();
}
bool SerialIsOpen() { return Device().IsOpen(); }
bool SerialIsReopenable() { return Device().IsReopenable(); }

void SerialSend(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!Device().Send(bytes)) carrierSignal = true;
}

void SerialFlush() {
  if (!Device().Flush()) carrierSignal = true;
}

bool SerialDrain(int64_t boundMs) {
  SerialFlush();
  // A signal still up from an earlier send also ends the drain here, without waiting.
  if (carrierSignal || !Device().IsOpen()) return false;
  return Device().Drain(boundMs);
}

uint8_t SerialRead() { return Device().Read(); }
bool SerialCarrierLost() { return Device().CarrierLost(); }
bool SerialCarrierSignalRaised() { return carrierSignal; }
void SerialCarrierSignalClear() { carrierSignal = false; }
int SerialPollFd() { return Device().PollFd(); }
bool SerialInputWaiting() { return Device().InputWaiting(); }
bool SerialPortIsStdio(int port) { return LineSettingIsStdio(LineChoices{}, port); }
std::string SerialOpenNote() { return Device().OpenNote(); }

void SerialInstall(LineDevice* device) {
  // Must precede the assignment: Device() chooses by installed and would otherwise close the new
  // device.
  Device().Close();
  installed = device;
  carrierSignal = false;
}
