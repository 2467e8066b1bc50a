#include "platform/serial.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "door_fixture.h"
#include "platform/failure.h"
#include "platform/line_settings.h"
#include "platform/telnet.h"
#include "platform/wait.h"

class SerialFakeTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    SerialOpen(LineDescriptionOf(LineChoices{}, 1));
  }
};

TEST_F(SerialFakeTest, BehavesLikeALine) {
  EXPECT_TRUE(SerialIsOpen());
  EXPECT_EQ(SerialRead(), 0);
  SerialFakeReceive("hi");
  EXPECT_TRUE(SerialInputWaiting());
  EXPECT_EQ(SerialRead(), 'h');
  EXPECT_EQ(SerialRead(), 'i');
  EXPECT_EQ(SerialRead(), 0);
  SerialSend("one ");
  SerialSend("two");
  EXPECT_EQ(SerialFakeTakeSent(), "one two");
  EXPECT_EQ(SerialFakeTakeSent(), "");
  EXPECT_FALSE(SerialCarrierLost());

  SerialClose();
  SerialSend("lost");
  SerialFakeReceive("z");
  EXPECT_EQ(SerialRead(), 0);  // a closed port reads nothing, the byte waits
  EXPECT_EQ(SerialFakeTakeSent(), "");
  SerialOpen(LineDescriptionOf(LineChoices{}, 1));
  EXPECT_EQ(SerialRead(), 'z');
}

TEST_F(SerialFakeTest, ASendAfterTheHangUpDropsTheStringAndRaisesTheSignal) {
  SerialFakeHangUp();
  EXPECT_TRUE(SerialCarrierLost());
  EXPECT_FALSE(SerialCarrierSignalRaised());  // only a send raises it
  SerialSend("farewell");
  EXPECT_EQ(SerialFakeTakeSent(), "");
  EXPECT_TRUE(SerialCarrierSignalRaised());
  SerialCarrierSignalClear();
  EXPECT_FALSE(SerialCarrierSignalRaised());
}

TEST_F(SerialFakeTest, AHangUpInTheMiddleOfAStringCutsItThere) {
  SerialSend("abc");
  SerialFakeHangUpAfter(4);
  SerialSend("0123456789");
  EXPECT_EQ(SerialFakeTakeSent(), "abc0123");
  EXPECT_TRUE(SerialCarrierSignalRaised());
  EXPECT_TRUE(SerialCarrierLost());
}

TEST_F(SerialFakeTest, TheBoardsHangUpSignalIsALostCarrier) {
  SignalFakeRaise(SIGHUP);
  EXPECT_TRUE(SerialCarrierLost());
}

TEST(SerialSetting, StdioIsTheDefault) {
  struct Case {
    const char* value;  // nullptr: unset
    bool stdio;
  } cases[] = {{nullptr, true}, {"", true}, {"stdio", true}, {"STDIO", true}, {"fd:3", false}, {"/dev/ttyS0", false}};
  for (const Case& c : cases) {
    if (c.value) setenv("DOOR_COM3", c.value, 1);
    else unsetenv("DOOR_COM3");
    EXPECT_EQ(SerialPortIsStdio(3), c.stdio) << (c.value ? c.value : "unset");
  }
  unsetenv("DOOR_COM3");
}

// The real line, over pseudo-terminals, sockets and pipes made by the test.
class SerialRealTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    ClockUseReal();
    SerialUseReal();
  }
  void TearDown() override {
    SerialClose();
    SerialUseFake();
    for (const char* name : {"DOOR_COM1", "DOOR_COM1_TELNET", "DOOR_CHARSET"}) unsetenv(name);
    DoorTest::TearDown();
  }
  void OpenOn(const std::string& setting) {
    setenv("DOOR_COM1", setting.c_str(), 1);
    SerialOpen(LineDescriptionOf(LineChoices{}, 1));
  }
  // A pseudo-terminal in its default (cooked) mode; returns the master, the slave's path in path.
  static int MakePty(std::string& path) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    path = ptsname(master);
    return master;
  }
  static std::string ReadAll(int fd) {
    std::string got;
    char buffer[512];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
    return got;
  }
  // Reads from the line until count bytes came; the bytes are there already, so no waiting.
  static std::string ReadLine(size_t count) {
    std::string got;
    for (int tries = 0; got.size() < count && tries < 100000; ++tries)
      if (uint8_t byte = SerialRead()) got += static_cast<char>(byte);
    return got;
  }
};

// Every board's modem line has one frame: 8 data bits, no parity, one stop bit, CTS/RTS.
TEST_F(SerialRealTest, ADeviceGetsTheModemFrame) {
  std::string path;
  int master = MakePty(path);
  int probe = open(path.c_str(), O_RDWR | O_NOCTTY);
  termios before{};
  tcgetattr(probe, &before);
  before.c_cflag = (before.c_cflag | PARODD | CSTOPB) & ~CRTSCTS;  // what a pty keeps of a frame
  tcsetattr(probe, TCSANOW, &before);
  tcgetattr(probe, &before);
  OpenOn(path);
  termios during{};
  tcgetattr(probe, &during);
  EXPECT_EQ(during.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CREAD | CLOCAL), CS8 | CRTSCTS | CREAD);
  SerialClose();
  termios after{};
  tcgetattr(probe, &after);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  close(probe);
  close(master);
}

TEST_F(SerialRealTest, APseudoTerminalDeviceIsRawWhileOpenAndRestoredAtClose) {
  std::string path;
  int master = MakePty(path);
  int probe = open(path.c_str(), O_RDWR | O_NOCTTY);  // keeps the slave's settings readable
  termios before{};
  tcgetattr(probe, &before);
  OpenOn(path);
  // Closing the slave could be the last close, which hangs the caller on the master up.
  EXPECT_FALSE(SerialIsReopenable());
  termios during{};
  tcgetattr(probe, &during);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));

  SerialSend("Hello\r\n");
  SerialFlush();
  char buffer[16] = {};
  ASSERT_EQ(read(master, buffer, sizeof buffer), 7);
  EXPECT_EQ(std::string(buffer, 7), "Hello\r\n");  // no output processing
  ASSERT_EQ(write(master, "a\rb\x03", 4), 4);
  EXPECT_EQ(ReadLine(4), "a\rb\x03");  // no CR translation, Ctrl-C is a byte
  EXPECT_FALSE(SerialCarrierLost());   // a pty reports no modem lines: not a lost carrier

  SerialClose();
  termios after{};
  tcgetattr(probe, &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  close(probe);
  close(master);
}

// Every way a hang-up shows: the line notes it without spinning, stops offering its descriptor
// for polls, and a send afterwards raises the carrier signal.
TEST_F(SerialRealTest, EveryKindOfHangUpIsALostCarrier) {
  struct Case {
    const char* what;
  } cases[] = {{"pty master closed"}, {"socket peer closed"}, {"pipe writer closed"}, {"pipe reader closed"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string kind = c.what;
    int keep = -1;
    if (kind == "pty master closed") {
      std::string path;
      int master = MakePty(path);
      OpenOn(path);
      close(master);
    } else if (kind == "socket peer closed") {
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      OpenOn("fd:" + std::to_string(pair[0]));
      close(pair[1]);
      keep = pair[0];
    } else {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      bool readSide = kind == "pipe writer closed";
      OpenOn("fd:" + std::to_string(fds[readSide ? 0 : 1]));
      close(fds[readSide ? 1 : 0]);
      keep = fds[readSide ? 0 : 1];
    }
    if (kind == "pipe reader closed") {
      SerialSend("x");
      SerialFlush();  // EPIPE; SIGPIPE must not end the test process
      EXPECT_TRUE(SerialCarrierSignalRaised());
      EXPECT_TRUE(SerialCarrierLost());
    } else {
      EXPECT_TRUE(SerialCarrierLost());
      EXPECT_EQ(SerialPollFd(), -1);
      EXPECT_EQ(SerialRead(), 0);
      SerialSend("x");
      EXPECT_TRUE(SerialCarrierSignalRaised());
    }
    SerialClose();
    SerialCarrierSignalClear();
    if (keep >= 0) close(keep);
  }
}

TEST_F(SerialRealTest, BytesSentBeforeThePipeClosedAreStillRead) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  OpenOn("fd:" + std::to_string(fds[0]));
  ASSERT_EQ(write(fds[1], "ok", 2), 2);
  close(fds[1]);
  EXPECT_EQ(ReadLine(2), "ok");
  EXPECT_TRUE(SerialCarrierLost());
  close(fds[0]);
}

// The caller typed and the line dropped: however the hang-up is noted first, what the caller
// typed is still read after it, and a wait returns at once for it rather than sleeping.
TEST_F(SerialRealTest, BytesTypedBeforeAHangUpAreReadAfterItIsNoted) {
  enum class Noted { BySend, ByBoardSignal, ByCarrierCheck };
  struct Case {
    const char* what;
    Noted noted;
  } cases[] = {{"socket, a send fails", Noted::BySend},
               {"pty whose caller side closed, the board's SIGHUP", Noted::ByBoardSignal},
               {"pipe, the carrier check", Noted::ByCarrierCheck}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SignalsReset();
    int doorSide = -1, callerSide = -1;
    if (c.noted == Noted::BySend) {
      int pair[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      doorSide = pair[0];
      callerSide = pair[1];
    } else if (c.noted == Noted::ByBoardSignal) {
      std::string path;
      doorSide = MakePty(path);  // the door on the master: the caller's bytes outlive the slave's close
      callerSide = open(path.c_str(), O_RDWR | O_NOCTTY);
    } else {
      int fds[2];
      ASSERT_EQ(pipe(fds), 0);
      doorSide = fds[0];
      callerSide = fds[1];
    }
    OpenOn("fd:" + std::to_string(doorSide));
    ASSERT_EQ(write(callerSide, "y\r", 2), 2);
    close(callerSide);
    if (c.noted == Noted::BySend) {
      SerialSend("prompt");
      SerialFlush();
      EXPECT_TRUE(SerialCarrierSignalRaised());
    } else if (c.noted == Noted::ByBoardSignal) {
      SignalFakeRaise(SIGHUP);
    }
    EXPECT_TRUE(SerialCarrierLost());
    EXPECT_TRUE(SerialInputWaiting());
    EXPECT_EQ(PlatformWait(0, true, false), kWakeLine) << "a wait would sleep past the bytes";
    EXPECT_EQ(SerialRead(), 'y');
    EXPECT_EQ(SerialRead(), '\r');
    EXPECT_EQ(SerialRead(), 0);
    EXPECT_FALSE(SerialInputWaiting());
    EXPECT_TRUE(SerialCarrierLost()) << "the hang-up stays noted";
    SerialClose();
    SerialCarrierSignalClear();
    close(doorSide);
  }
}

TEST_F(SerialRealTest, TheReceiveBufferHoldsMoreThan2048BytesInOrder) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  OpenOn("fd:" + std::to_string(pair[0]));
  std::string sent;
  for (int i = 0; i < 6000; ++i) sent += static_cast<char>('A' + i % 26);
  ASSERT_EQ(write(pair[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  EXPECT_EQ(ReadLine(sent.size()), sent);
  EXPECT_FALSE(SerialCarrierLost());
  close(pair[1]);
  close(pair[0]);
}

TEST_F(SerialRealTest, ALongSendGoesOutWholeThroughPartialWrites) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  OpenOn("fd:" + std::to_string(pair[0]));
  std::string sent(1 << 20, 'x');
  for (size_t i = 0; i < sent.size(); i += 997) sent[i] = static_cast<char>('a' + i % 26);
  std::string got;
  std::thread reader([&] {
    char buffer[4096];
    for (ssize_t n; got.size() < sent.size() && (n = read(pair[1], buffer, sizeof buffer)) > 0;)
      got.append(buffer, static_cast<size_t>(n));
  });
  SerialSend(sent);
  reader.join();
  EXPECT_EQ(got, sent);
  EXPECT_FALSE(SerialCarrierSignalRaised());
  close(pair[1]);
  close(pair[0]);
}

namespace {

// Lines that keep the door's writes apart (a packet-mode pipe, a sequenced-packet socket), so
// that each read on the caller's side is one write of the door's.
std::vector<std::string> WritesArrived(int fd) {
  std::vector<std::string> writes;
  pollfd p{fd, POLLIN, 0};
  char buffer[65536];
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    writes.emplace_back(buffer, static_cast<size_t>(n));
  }
  return writes;
}

}  // namespace

// What is sent is gathered: it goes out in one write when the door flushes, waits or closes the
// line, or when the 4096-byte buffer fills; a hang-up only that write can see still raises the
// carrier signal, and the wait that made the write does not sleep past it.
TEST_F(SerialRealTest, SendsAreGatheredIntoOneWriteAndAHangUpIsFoundWhenItIsMade) {
  using Writes = std::vector<std::string>;
  for (const char* kind : {"packet pipe", "packet socket"}) {
    SCOPED_TRACE(kind);
    int fds[2];
    if (std::string(kind) == "packet pipe") ASSERT_EQ(pipe2(fds, O_DIRECT), 0);
    else ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    const int door = fds[1], caller = fds[0];
    OpenOn("fd:" + std::to_string(door));

    SerialSend("one ");
    SerialSend("two ");
    SerialSend("three");
    EXPECT_EQ(WritesArrived(caller), Writes{});
    SerialFlush();
    EXPECT_EQ(WritesArrived(caller), Writes{"one two three"});
    SerialFlush();
    EXPECT_EQ(WritesArrived(caller), Writes{}) << "nothing is written twice";

    SerialSend("echo");
    EXPECT_EQ(PlatformWait(0, false, false), kWakeTimeout);
    EXPECT_EQ(WritesArrived(caller), Writes{"echo"}) << "the caller has it while the door sleeps";

    std::string screen;
    for (int i = 0; i < 100; ++i) {
      const std::string piece(50, static_cast<char>('a' + i % 26));
      SerialSend(piece);
      screen += piece;
    }
    EXPECT_EQ(WritesArrived(caller), Writes{screen.substr(0, 4096)}) << "a full buffer goes out";
    SerialClose();
    EXPECT_EQ(WritesArrived(caller), Writes{screen.substr(4096)}) << "the close writes the rest";

    OpenOn("fd:" + std::to_string(door));
    close(caller);
    SerialSend("anyone?");
    EXPECT_FALSE(SerialCarrierSignalRaised()) << "not written yet, so not known";
    EXPECT_EQ(PlatformWait(5000, true, false), kWakeLine);
    EXPECT_TRUE(SerialCarrierSignalRaised());
    EXPECT_TRUE(SerialCarrierLost());
    SerialClose();
    SerialCarrierSignalClear();
    close(door);
  }
}

TEST_F(SerialRealTest, StdioPipesAreUsedAsTheyAreAndNeverClosed) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  int savedIn = dup(0), savedOut = dup(1);
  dup2(in[0], 0);
  dup2(out[1], 1);
  OpenOn("stdio");
  EXPECT_FALSE(SerialIsReopenable());
  SerialSend("to caller");
  ASSERT_EQ(write(in[1], "k", 1), 1);
  uint8_t key = 0;
  for (int tries = 0; key == 0 && tries < 100000; ++tries) key = SerialRead();
  SerialClose();
  bool stdinOpen = fcntl(0, F_GETFD) >= 0, stdoutOpen = fcntl(1, F_GETFD) >= 0;
  dup2(savedIn, 0);
  dup2(savedOut, 1);
  close(savedIn);
  close(savedOut);
  close(out[1]);
  EXPECT_EQ(key, 'k');
  EXPECT_EQ(ReadAll(out[0]), "to caller");
  EXPECT_TRUE(stdinOpen);
  EXPECT_TRUE(stdoutOpen);
  close(in[0]);
  close(in[1]);
  close(out[0]);
}

TEST_F(SerialRealTest, ASettingThatNamesNoLineFails) {
  struct Case {
    const char* setting;
    DoorError error;
  } cases[] = {{"/nonexistent/ttyS9", DoorError::FileNotFound},
               {"fd:987", DoorError::BadFileNumber},
               {"fd:x", DoorError::BadFileName}};
  for (const Case& c : cases) {
    setenv("DOOR_COM1", c.setting, 1);
    try {
      SerialOpen(LineDescriptionOf(LineChoices{}, 1));
      ADD_FAILURE() << c.setting << " opened";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(failure.error, c.error) << c.setting;
    }
    EXPECT_FALSE(SerialIsOpen());
  }
}

// A caller whose side stopped reading leaves a send waiting for room; the board's signals end
// that wait at once. The signal is already pending (blocked) when the send starts.
TEST_F(SerialRealTest, TheBoardsSignalsEndASendStuckOnAFullLine) {
  struct Case {
    int signo;
    bool carrierSignal;
  } cases[] = {{SIGHUP, true}, {SIGTERM, false}};
  SignalsUseReal();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signo);
    SignalsInstall();  // a fresh run: nothing pending
    SerialCarrierSignalClear();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    OpenOn("fd:" + std::to_string(pair[0]));
    std::string block(4096, 'x');
    while (send(pair[0], block.data(), block.size(), MSG_DONTWAIT) > 0) {
    }
    raise(c.signo);
    SerialSend("more than fits");
    SerialFlush();
    EXPECT_EQ(SerialCarrierSignalRaised(), c.carrierSignal);
    SerialClose();
    close(pair[0]);
    close(pair[1]);
  }
  SignalsForChild();  // the test process gets its default signals back
}

// The caller's side of a socket, for the telnet, UTF-8 and tcp: tests. Nothing waits out a
// time: each helper stops as soon as what it waits for is there (the second is a bound only).
namespace line_peer {

// The first count bytes the door sent.
std::string Received(int fd, size_t count) {
  std::string got;
  pollfd p{fd, POLLIN, 0};
  while (got.size() < count && poll(&p, 1, 1000) > 0) {
    char buffer[512];
    ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count - got.size()), MSG_DONTWAIT);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// What the door has sent that is there now, without waiting (its writes are made before a flush
// or a read's reply returns).
std::string Waiting(int fd) {
  std::string got;
  char buffer[512];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) got.append(buffer, static_cast<size_t>(n));
  return got;
}

// What the door reads of the bytes that reached it (they are there once its descriptor is ready).
std::string ReadArrived() {
  if (SerialPollFd() >= 0) {
    pollfd p{SerialPollFd(), POLLIN, 0};
    poll(&p, 1, 1000);
  }
  std::string got;
  for (uint8_t byte; (byte = SerialRead()) != 0 || SerialInputWaiting();) got += static_cast<char>(byte);
  return got;
}

}  // namespace line_peer

// Telnet on a socket: the offers first; commands, negotiations and subnegotiations stripped in
// any split, the requests refused once, the answers never answered; IAC IAC is 255, CR NUL and
// CR LF one CR; a 255 the door sends is doubled.
TEST_F(SerialRealTest, ATelnetSocketIsDecodedAndEscaped) {
  const std::string opening = TelnetDecoder().Open();
  const std::string fromCaller = std::string("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFD\x00\xFF\xFB\x00", 12) +  // answers
                                 std::string("\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0", 12) +  // NAWS
                                 std::string(
                                     "a\xFF\xFF"
                                     "b\r\0c\r\nd\xFF\xF1"
                                     "e",
                                     13);
  for (size_t split : {fromCaller.size(), size_t{1}}) {
    SCOPED_TRACE(split);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    setenv("DOOR_COM1_TELNET", "1", 1);
    OpenOn("fd:" + std::to_string(pair[0]));
    EXPECT_EQ(line_peer::Received(pair[1], opening.size()), opening);
    std::string read;
    for (size_t at = 0; at < fromCaller.size(); at += split) {
      ASSERT_GT(send(pair[1], fromCaller.data() + at, std::min(split, fromCaller.size() - at), 0), 0);
      read += line_peer::ReadArrived();
    }
    EXPECT_EQ(read,
              "a\xFF"
              "b\rc\rde");
    // NAWS refused, once; nothing else answered (the escaped send follows at once).
    SerialSend("\xFFz\r");
    SerialFlush();
    EXPECT_EQ(line_peer::Received(pair[1], 7), "\xFF\xFE\x1F\xFF\xFFz\r");
    SerialClose();
    close(pair[0]);
    close(pair[1]);
  }
}

// A telnet reply is written at once, behind what the door had sent before it came.
TEST_F(SerialRealTest, ATelnetReplyKeepsItsPlaceAmongTheSentBytes) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  setenv("DOOR_COM1_TELNET", "1", 1);
  OpenOn("fd:" + std::to_string(pair[0]));
  line_peer::Received(pair[1], TelnetDecoder().Open().size());
  SerialSend("before");
  ASSERT_EQ(send(pair[1], "\xFF\xFB\x1F", 3, 0), 3);  // WILL NAWS, refused
  EXPECT_EQ(line_peer::ReadArrived(), "");
  EXPECT_EQ(line_peer::Received(pair[1], 9), "before\xFF\xFE\x1F");
  SerialSend("after");
  SerialFlush();
  EXPECT_EQ(line_peer::Received(pair[1], 5), "after");
  SerialClose();
  close(pair[0]);
  close(pair[1]);
}

// Telnet only on a socket: not on a pseudo-terminal even when asked; never on a socket with
// DOOR_COM1_TELNET=0 (a DOOR32.SYS socket of a board that does the telnet itself), where bytes
// 255 and commands are data both ways.
TEST_F(SerialRealTest, TelnetOnlyWhereTheLineCarriesIt) {
  std::string path;
  int master = MakePty(path);
  setenv("DOOR_COM1_TELNET", "1", 1);
  OpenOn(path);
  SerialSend("\xFF!");
  SerialFlush();
  char bytes[4] = {};
  EXPECT_EQ(read(master, bytes, sizeof bytes), 2);  // no offers, no doubling
  EXPECT_EQ(std::string(bytes, 2), "\xFF!");
  SerialClose();
  close(master);

  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  setenv("DOOR_COM1_TELNET", "0", 1);
  LineChoices choices;
  LineChoose(choices, 1, "fd:" + std::to_string(pair[0]));
  SerialOpen(LineDescriptionOf(choices, 1));
  SerialSend("\xFF!");
  SerialFlush();
  EXPECT_EQ(line_peer::Received(pair[1], 2), "\xFF!");
  ASSERT_EQ(send(pair[1], "\xFF\xFD\x01", 3, 0), 3);
  EXPECT_EQ(line_peer::ReadArrived(), "\xFF\xFD\x01");
  SerialSend("\xFF");
  SerialFlush();
  EXPECT_EQ(line_peer::Waiting(pair[1]), "\xFF");
  SerialClose();
  close(pair[0]);
  close(pair[1]);
}

// With DOOR_COM1_TELNET unset the door opens no telnet conversation: its bytes 255 go out as they
// are, and a byte 255 from the other end with no command behind it is data (Synchronet passes its
// caller's so). Once the other end negotiates, the door speaks telnet from that command on: its
// offers, the replies, the commands stripped and its bytes 255 doubled, in whatever split the
// command came.
TEST_F(SerialRealTest, TelnetStartsWhenTheOtherEndSpeaksIt) {
  const std::string offers = TelnetDecoder().Open();
  struct Case {
    const char* what;
    std::vector<std::string> sends;  // from the other end, one write each
    std::string read;                // what the door reads of them
    std::string answered;            // what the door sent back of its own
    bool telnet;                     // spoken at the end
  } cases[] = {
      {"data, a 255 with none behind it",
       {"a\xFF", "b\xFF\xFF"},
       "a\xFF"
       "b\xFF",
       "",
       false},
      {"a negotiation after data in one read", {std::string("hi\xFF\xFD\x01") + "yo"}, "hiyo", offers, true},
      {"a negotiation split after its IAC", {"x\xFF", "\xFB\x1F", "z"}, "xz", offers + "\xFF\xFE\x1F", true},
      {"a subnegotiation", {"\xFF\xFA\x18\x00ANSI\xFF\xF0k"}, "k", offers, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    unsetenv("DOOR_COM1_TELNET");
    OpenOn("fd:" + std::to_string(pair[0]));
    EXPECT_EQ(line_peer::Waiting(pair[1]), "") << "no offers before the other end speaks";
    std::string read;
    for (const std::string& bytes : c.sends) {
      ASSERT_EQ(send(pair[1], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
      read += line_peer::ReadArrived();
    }
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(line_peer::Waiting(pair[1]), c.answered);
    SerialSend("\xFF.");
    SerialFlush();
    EXPECT_EQ(line_peer::Waiting(pair[1]), c.telnet ? "\xFF\xFF." : "\xFF.");
    SerialClose();
    close(pair[0]);
    close(pair[1]);
  }
}

// DOOR_CHARSET=utf8: the door's CP437 goes out as UTF-8 with the controls and escape sequences
// intact; the caller's UTF-8 comes in as CP437, a sequence split across reads kept until whole,
// a character without a CP437 form as '?'. With telnet as well, the UTF-8 is what is escaped.
TEST_F(SerialRealTest, AUtf8CallerIsServedInUtf8BothWays) {
  for (bool telnet : {false, true}) {
    SCOPED_TRACE(telnet);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    setenv("DOOR_CHARSET", "utf8", 1);
    setenv("DOOR_COM1_TELNET", telnet ? "1" : "0", 1);
    OpenOn("fd:" + std::to_string(pair[0]));
    if (telnet) line_peer::Received(pair[1], TelnetDecoder().Open().size());
    SerialSend("\xC9\xCD\x1B[1;33m\xAE\xFF\r\n");
    SerialFlush();
    const std::string utf8 = "\u2554\u2550\x1B[1;33m\u00AB\u00A0\r\n";
    EXPECT_EQ(line_peer::Received(pair[1], utf8.size()), utf8);
    const std::string typed = "a\u00E9\u20AC\u00C7";
    std::string read;
    for (char c : typed) {
      ASSERT_EQ(send(pair[1], &c, 1, 0), 1);
      read += line_peer::ReadArrived();
    }
    EXPECT_EQ(read, "a\x82?\x80");
    SerialClose();
    close(pair[0]);
    close(pair[1]);
  }
}

// tcp: the door connects to the board's server (tcp:PORT on loopback), and closes its own
// connection at the end, which the server sees.
TEST_F(SerialRealTest, ATcpLineConnectsToTheServerAndClosesItsOwnConnection) {
  int server = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 2), 0);
  socklen_t length = sizeof address;
  getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));
  for (const std::string& setting : {"tcp:127.0.0.1:" + port, "tcp:" + port, "tcp:localhost:" + port}) {
    SCOPED_TRACE(setting);
    OpenOn(setting);
    int caller = accept(server, nullptr, nullptr);
    ASSERT_GE(caller, 0);
    EXPECT_FALSE(SerialCarrierLost());
    EXPECT_EQ(SerialOpenNote(), "");
    EXPECT_FALSE(SerialIsReopenable());
    SerialSend("hello");
    SerialFlush();
    EXPECT_EQ(line_peer::Received(caller, 5), "hello");
    ASSERT_EQ(send(caller, "k", 1, 0), 1);
    EXPECT_EQ(line_peer::ReadArrived(), "k");
    SerialClose();
    char byte;
    EXPECT_EQ(recv(caller, &byte, 1, 0), 0);  // the door's end is closed
    close(caller);
  }
  close(server);
}

// A server that refuses: the line opens hung up, says why, and the first send raises the
// carrier signal; a dropped connection is a hang-up like any other.
TEST_F(SerialRealTest, ARefusedOrDroppedConnectionIsAHangUp) {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);  // nothing listens on that port now
  OpenOn("tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
  EXPECT_TRUE(SerialIsOpen());
  EXPECT_EQ(SerialOpenNote(), "connection refused");
  EXPECT_TRUE(SerialCarrierLost());
  EXPECT_EQ(SerialPollFd(), -1);
  EXPECT_EQ(SerialRead(), 0);
  SerialSend("anyone?");
  EXPECT_TRUE(SerialCarrierSignalRaised());
  SerialClose();
  EXPECT_FALSE(SerialIsOpen());

  int server = socket(AF_INET, SOCK_STREAM, 0);
  address.sin_port = 0;
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(server, 1), 0);
  getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
  OpenOn("tcp:" + std::to_string(ntohs(address.sin_port)));
  int caller = accept(server, nullptr, nullptr);
  ASSERT_GE(caller, 0);
  ASSERT_EQ(send(caller, "bye", 3, 0), 3);
  close(caller);
  EXPECT_EQ(line_peer::ReadArrived(), "bye");  // what came before the drop is still read
  EXPECT_TRUE(SerialCarrierLost());
  close(server);
}

TEST_F(SerialRealTest, TcpSettingsThatNameNoServerFail) {
  for (const char* setting : {"tcp:", "tcp:127.0.0.1:", "tcp::23", "tcp:127.0.0.1:0", "tcp:127.0.0.1:65536",
                              "tcp:127.0.0.1:2x3", "tcp:127.0.0.1:{1}"}) {
    setenv("DOOR_COM1", setting, 1);
    try {
      SerialOpen(LineDescriptionOf(LineChoices{}, 1));
      ADD_FAILURE() << setting << " opened";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(failure.error, DoorError::BadFileName) << setting;
    }
    EXPECT_FALSE(SerialIsOpen()) << setting;
  }
}

// Start-up's choice of line stands in for the setting (the port's and no other).
TEST_F(SerialRealTest, StartUpsChoiceOfLineIsTheLine) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  setenv("DOOR_COM1", "/nonexistent/ttyS9", 1);
  LineChoices choices;
  LineChoose(choices, 1, "fd:" + std::to_string(pair[0]));
  EXPECT_FALSE(SerialPortIsStdio(1));
  SerialOpen(LineDescriptionOf(choices, 1));
  SerialSend("chosen");
  SerialFlush();
  EXPECT_EQ(line_peer::Received(pair[1], 6), "chosen");
  SerialClose();
  close(pair[0]);
  close(pair[1]);
}

// Before the door exits it waits, on the monotonic clock and bounded, until the caller's side has
// taken its last bytes: a socket's or a pipe's queue empty (WWIV stops reading once the door has
// exited). Nothing held up: the wait ends as the reader takes them; never at a hang-up.
TEST_F(SerialRealTest, TheLastBytesAreTakenBeforeTheDoorGoes) {
  struct Case {
    const char* what;
    bool socket;
    int64_t readAtMs;   // when the caller's side reads everything; -1 never
    int64_t closeAtMs;  // when it closes its end; -1 never
    bool taken;         // SerialDrain's answer
    int64_t waitedMs;   // on the door's clock
  } cases[] = {
      {"socket, read at once", true, 0, -1, true, 0},
      {"socket, read after 300 ms", true, 300, -1, true, 300},
      {"pipe, read after 300 ms", false, 300, -1, true, 300},
      {"socket, never read", true, -1, -1, false, 2000},
      {"pipe, never read", false, -1, -1, false, 2000},
      {"socket, closed after 100 ms", true, -1, 100, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2];
    if (c.socket) ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    else ASSERT_EQ(pipe(fds), 0);
    const int door = fds[1], caller = fds[0];
    fcntl(caller, F_SETFL, O_NONBLOCK);
    OpenOn("fd:" + std::to_string(door));
    SerialSend("\x1b[0m\x1b[2J");
    EXPECT_EQ(ReadAll(caller), "") << "gathered: written out by the drain";
    ClockUseFake(ClockTime{});
    const int64_t start = ClockMonotonicMs();
    std::string got;
    if (c.readAtMs >= 0) WaitFakeSchedule(start + c.readAtMs, [&] { got = ReadAll(caller); });
    int callerSide = caller;
    if (c.closeAtMs >= 0) WaitFakeSchedule(start + c.closeAtMs, [&] { close(callerSide), callerSide = -1; });
    EXPECT_EQ(SerialDrain(2000), c.taken);
    const int64_t waited = ClockMonotonicMs() - start;
    EXPECT_GE(waited, c.waitedMs);
    EXPECT_LE(waited, c.waitedMs + 20) << "checked often enough";
    if (c.readAtMs >= 0) {
      EXPECT_EQ(got, "\x1b[0m\x1b[2J");
    }
    WaitFakeReset();
    ClockUseReal();
    if (callerSide >= 0) close(callerSide);
    SerialClose();
    SerialCarrierSignalClear();
    close(door);
  }
}

// A pseudo-terminal's slave cannot see what its master has yet to read: the door gives the board
// a tenth of a second, or nothing once the board has hung up or signalled it.
TEST_F(SerialRealTest, APseudoTerminalGetsATenthOfASecondUnlessItHungUp) {
  for (const char* ending : {"none", "master closed", "SIGHUP"}) {
    SCOPED_TRACE(ending);
    SignalsReset();
    std::string path;
    int master = MakePty(path);
    OpenOn(path);
    SerialSend("bye");
    ClockUseFake(ClockTime{});
    const int64_t start = ClockMonotonicMs();
    const std::string end = ending;
    if (end == "master closed") close(master), master = -1;
    if (end == "SIGHUP") SignalFakeRaise(SIGHUP);
    const bool taken = SerialDrain(2000);
    EXPECT_EQ(ClockMonotonicMs() - start, end == "none" ? 100 : 0);
    EXPECT_EQ(taken, end == "none");
    ClockUseReal();
    SerialClose();
    SerialCarrierSignalClear();
    if (master >= 0) close(master);
  }
  SignalsReset();
}
