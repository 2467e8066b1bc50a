#pragma once
// The caller's line, as the line's description says (line_settings.h: LineDescriptionOf): on
// stdio, a modem device, an inherited descriptor or a connection to the board's socket server
// (one file each, line_transport.h), with telnet and the caller's character set as codecs stacked
// above it (line_codec.h), so SerialSend takes and SerialRead gives the door's CP437 bytes, one
// byte a character. A drop file's port never opens a device by itself; only the setting does.
// State: the line open, a receive buffer of 4096 bytes, a send buffer of 4096 bytes, the terminal
// settings saved at open (restored at close), and the carrier signal that a send or a flush
// raises when it finds the line gone.
// What the door sends is gathered and written out at once, in the same order, when the door is
// about to wait or act on the line: SerialFlush (called by PlatformWait, PlatformSleepMs, the
// carrier watch, the shell), SerialClose, and whenever the send buffer is full. A send that
// finds the line already gone raises the signal at once; a hang-up that only the write shows
// (a stall of 3 s, EPIPE, DCD low) raises it at the flush that makes that write.
// Hang-up is DCD low, a read of 0 bytes, EIO/EPIPE/ECONNRESET, POLLHUP or POLLERR.
// What the caller typed before the line dropped is still read after the hang-up is noted: a
// hang-up ends the input, never the bytes already received.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/line_settings.h"

void SerialOpen(const LineDescription& line);  // closes the line open before; a bad setting fails
void SerialClose();                            // flushes, restores the line settings; never hangs up stdio or fd: lines
bool SerialIsOpen();
bool SerialIsReopenable();                // a tty device: closing and reopening it is harmless
void SerialSend(std::string_view bytes);  // on hang-up drops the rest and raises the carrier signal
void SerialFlush();                       // writes out what was sent; a hang-up found raises the signal
// Before the door exits: what was sent is written out, then the door waits, up to boundMs on the
// monotonic clock, until the caller's side has taken it (a socket's or pipe's queue empty, a tty's
// output queue empty; a pseudo-terminal, whose slave cannot see that, gets a fixed tenth of a
// second). A board that stops reading as soon as the door has exited (WWIV) then still has the
// last bytes. True when all was taken; false at once on a hang-up or the board's signal, and at
// the bound.
bool SerialDrain(int64_t boundMs);
uint8_t SerialRead();      // one byte; 0 when none is waiting; never blocks
bool SerialCarrierLost();  // DCD low or a hang-up seen; keeps every byte received
bool SerialCarrierSignalRaised();
void SerialCarrierSignalClear();
int SerialPollFd();                // descriptor to poll for input; -1 when closed or hung up
bool SerialPortIsStdio(int port);  // DOOR_COMn for that port is (or defaults to) stdio
bool SerialInputWaiting();         // received bytes a poll would not show (buffered, or behind a hang-up)
std::string SerialOpenNote();      // why the line was already gone as it opened ("connection refused"), or ""

// The seam: the line itself. The real line (the setting above) unless another device is
// installed; only test code installs one (tests/doubles/fake_line.h). The carrier signal stays
// here, above the device.
class LineDevice {
 public:
  virtual ~LineDevice() = default;
  virtual void Open(const LineDescription& line) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() = 0;
  virtual bool IsReopenable() = 0;
  virtual bool Send(std::string_view bytes) = 0;  // false: the line is gone, the rest was dropped
  // Writes out what Send gathered; false as for Send. A device that writes at once has nothing
  // to flush.
  virtual bool Flush() { return true; }
  virtual uint8_t Read() = 0;
  // Waits until the caller's side has taken what was written (SerialDrain); a device that writes
  // at once has nothing to wait for.
  virtual bool Drain(int64_t /*boundMs*/) { return true; }
  virtual bool CarrierLost() = 0;
  virtual int PollFd() = 0;
  virtual bool InputWaiting() = 0;
  virtual std::string OpenNote() { return {}; }  // SerialOpenNote
};
void SerialInstall(LineDevice* device);  // nullptr: the real line again; the current device is closed first
