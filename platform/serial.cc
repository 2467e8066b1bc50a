#include "platform/serial.h"

#include "platform/failure.h"

// Placeholder until the unit is built.

void SerialOpen(int port, int irq, int dataBits, char parity, long speed, bool hardwareFlow) {}
void SerialClose() {}
bool SerialIsOpen() { return {}; }
bool SerialIsReopenable() { return {}; }
void SerialSend(std::string_view bytes) {}
uint8_t SerialRead() { return {}; }
bool SerialCarrierLost() { return {}; }
bool SerialCarrierSignalRaised() { return {}; }
void SerialCarrierSignalClear() {}
int SerialPollFd() { return {}; }
bool SerialPortIsStdio(int port) { return {}; }
void SerialUseFake() {}
void SerialUseReal() {}
void SerialFakeReceive(std::string_view bytes) {}
std::string SerialFakeTakeSent() { return {}; }
void SerialFakeHangUp() {}
bool SerialFakeHasInput() { return {}; }
