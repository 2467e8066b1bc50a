#include "platform/serial.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "door_fixture.h"
#include "platform/failure.h"

class SerialFakeTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    SerialOpen(1, 0, 8, 'N', 0, true);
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
  SerialOpen(1, 0, 8, 'N', 0, true);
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
    if (c.value)
      setenv("DOOR_COM3", c.value, 1);
    else
      unsetenv("DOOR_COM3");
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
    unsetenv("DOOR_COM1");
    DoorTest::TearDown();
  }
  void OpenOn(const std::string& setting) {
    setenv("DOOR_COM1", setting.c_str(), 1);
    SerialOpen(1, 0, 8, 'N', 0, true);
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

TEST_F(SerialRealTest, APseudoTerminalDeviceIsRawWhileOpenAndRestoredAtClose) {
  std::string path;
  int master = MakePty(path);
  int probe = open(path.c_str(), O_RDWR | O_NOCTTY);  // keeps the slave's settings readable
  termios before{};
  tcgetattr(probe, &before);
  OpenOn(path);
  EXPECT_TRUE(SerialIsReopenable());
  termios during{};
  tcgetattr(probe, &during);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(during.c_oflag & OPOST, 0u);
  EXPECT_EQ(during.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(cfgetospeed(&during), cfgetospeed(&before));

  SerialSend("Hello\r\n");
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
      SerialSend("x");  // EPIPE; SIGPIPE must not end the test process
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
    int16_t number;
  } cases[] = {{"/nonexistent/ttyS9", kErrFileNotFound}, {"fd:987", kErrBadFileNumber}, {"fd:x", kErrBadFileName}};
  for (const Case& c : cases) {
    setenv("DOOR_COM1", c.setting, 1);
    try {
      SerialOpen(1, 0, 8, 'N', 0, true);
      ADD_FAILURE() << c.setting << " opened";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(failure.number, c.number) << c.setting;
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
  SignalsInstall();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signo);
    SignalsReset();
    SerialCarrierSignalClear();
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    OpenOn("fd:" + std::to_string(pair[0]));
    std::string block(4096, 'x');
    while (send(pair[0], block.data(), block.size(), MSG_DONTWAIT) > 0) {
    }
    raise(c.signo);
    SerialSend("more than fits");
    EXPECT_EQ(SerialCarrierSignalRaised(), c.carrierSignal);
    SerialClose();
    close(pair[0]);
    close(pair[1]);
  }
  SignalsForChild();  // the test process gets its default signals back
}
