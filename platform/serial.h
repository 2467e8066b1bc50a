#pragma once
// The caller's line. Where COM n is comes from the setting DOOR_COMn (n 1..4):
//   stdio (the default)  the caller on standard input and output (a pseudo-terminal or pipes)
//   a device path        a serial port with a modem: raw 8N1, CTS/RTS, speed untouched, DCD
//   fd:N                 an inherited descriptor (a socket or a tty) that the board handed over
// A drop file's port never opens a device by itself; only the setting does.
// State: the open descriptors, the terminal settings saved at open (restored at close), a
// receive buffer of 4096 bytes, and the carrier signal that a send raises when it finds the line
// gone. Hang-up is DCD low, a read of 0 bytes, EIO/EPIPE/ECONNRESET, POLLHUP or POLLERR.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

void SerialOpen(int port, int irq, int dataBits, char parity, long speed, bool hardwareFlow);
void SerialClose();                       // restores the line settings; never hangs up stdio or fd: lines
bool SerialIsOpen();
bool SerialIsReopenable();                // a tty device: closing and reopening it is harmless
void SerialSend(std::string_view bytes);  // on hang-up drops the rest and raises the carrier signal
uint8_t SerialRead();                     // one byte; 0 when none is waiting; never blocks
bool SerialCarrierLost();                 // DCD low or a hang-up seen
bool SerialCarrierSignalRaised();
void SerialCarrierSignalClear();
int SerialPollFd();                       // descriptor to poll for input; -1 when closed
bool SerialPortIsStdio(int port);         // DOOR_COMn for that port is (or defaults to) stdio
bool SerialInputWaiting();                // bytes already in the receive buffer (a poll would not see them)

// Test double: an in-memory line.
void SerialUseFake();
void SerialUseReal();
void SerialFakeReceive(std::string_view bytes);  // bytes the caller types
std::string SerialFakeTakeSent();                // everything sent since the last take
void SerialFakeHangUp();                         // the caller's carrier drops
bool SerialFakeHasInput();
void SerialFakeHangUpAfter(size_t bytes);        // the carrier drops after that many more bytes are sent
void SerialFakeSetReopenable(bool reopenable);   // default true, a modem line; false as stdio or fd:N
