#pragma once
// The caller's line as the operating system has it: a read and a write descriptor (the same one
// for a device, fd:N or tcp:, 0 and 1 for stdio) and the one sticky flag that every way Linux
// shows a hang-up sets. One kind of line per file, picked by the line's setting from the table of
// forms in line_transport.cc:
//   stdio (the empty setting)  line_stdio.cc   the caller on standard input and output
//   fd:N                       line_fd.cc      a descriptor the board left open
//   tcp:HOST:PORT, tcp:PORT    line_tcp.cc     a connection to the board's socket server
//   any other                  line_modem.cc   a serial device with a modem
// Nothing ever blocks: a read is made only after poll says there is something to read, and a
// write waits for room in poll with a bounded stall. The flag never stops a read: what the caller
// typed before the line dropped is still delivered. Descriptors the door did not open are never
// closed and their file status flags never changed, since the board may share them. Terminal
// settings are saved at open and restored at Close.
#include <termios.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class LineTransport {
 public:
  virtual ~LineTransport();
  // Opens the line the setting names ("" for stdio); a setting that names no line fails.
  static std::unique_ptr<LineTransport> Open(const std::string& setting);

  void Close();  // restores the terminals, closes what the door opened; once
  bool IsSocket() const { return socket_; }
  int ReadFd() const { return readFd_; }
  bool HungUp() const { return hungUp_; }
  bool Gone() const;  // hung up, or the board's hang-up signal pending
  void NoteHangUp() { hungUp_ = true; }
  // Why the line was gone as it opened (a refused connection), or "".
  const std::string& OpenNote() const { return openNote_; }
  virtual bool IsReopenable() const { return false; }  // closing and reopening it is harmless
  virtual bool CarrierDropped() { return false; }      // a modem's DCD low

  struct Received {
    size_t got = 0;     // bytes put in the buffer
    bool more = false;  // the kernel may hold more, or a hang-up behind them: ask again
  };
  Received Receive(char* into, size_t room);  // never blocks; notes a hang-up
  void NoteHangUpBehindFullBuffer();          // the receiver has no room: only a hang-up is looked for
  bool Write(std::string_view bytes);         // all of it, or stops at a hang-up (false)
  // Waits, up to boundMs, until the caller's side has taken what was written (serial.h).
  bool Drain(int64_t boundMs);

 protected:
  LineTransport() = default;
  // After the descriptors are known: how writes go, the terminals saved and set up.
  void Settle(int readFd, int writeFd, bool ownsDescriptor);
  // A terminal of the line, set up as the kind wants it: raw by default.
  virtual void SetUpTerminal(int fd, const termios& saved);
  virtual void BeforeRestore() {}  // a modem drops output still queued for a caller gone
  bool nonBlocking_ = false;       // the door opened it O_NONBLOCK itself: any write size
  bool tty_ = false;               // the read descriptor is a terminal
  std::string openNote_;
  bool hungUp_ = false;
  int readFd_ = -1;

 private:
  struct SavedTerminal {
    int fd = -1;
    termios settings{};
  };
  void RestoreTerminals();
  bool HungUpMeanwhile();

  int writeFd_ = -1;
  bool socket_ = false;
  bool owns_ = false;
  bool closed_ = false;
  size_t writeChunk_ = 0;
  std::array<SavedTerminal, 2> saved_{};
};

// The kinds (one file each); setting is the whole DOOR_COMn value.
std::unique_ptr<LineTransport> OpenStdioLine(const std::string& setting);
std::unique_ptr<LineTransport> OpenDescriptorLine(const std::string& setting);
std::unique_ptr<LineTransport> OpenTcpLine(const std::string& setting);
std::unique_ptr<LineTransport> OpenModemLine(const std::string& setting);
bool IsPtySlave(int fd);  // a pseudo-terminal's slave: the kernel cannot see what its master took
