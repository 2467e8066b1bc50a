#include "platform/line_settings.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "test_pty.h"

namespace {

class LineSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { Clear(); }
  void TearDown() override { Clear(); }
  void Clear() {
    for (const char* name : {"DOOR_COM1", "DOOR_COM2", "DOOR_COM1_TELNET", "DOOR_COM2_TELNET", "DOOR_CHARSET"})
      unsetenv(name);
    choices = {};
  }
  LineChoices choices;
};

TEST_F(LineSettingsTest, StartUpsChoiceReplacesTheSettingOfItsPortOnly) {
  setenv("DOOR_COM1", "tcp:127.0.0.1:{1}", 1);
  setenv("DOOR_COM2", "STDIO", 1);
  EXPECT_EQ(LineSettingOf(choices, 1), "tcp:127.0.0.1:{1}");
  EXPECT_TRUE(LineSettingIsStdio(choices, 2));
  EXPECT_TRUE(LineSettingIsStdio(choices, 3));
  LineChoose(choices, 1, "tcp:127.0.0.1:4711");
  LineChoose(choices, 2, "fd:7");
  EXPECT_EQ(LineSettingOf(choices, 1), "tcp:127.0.0.1:4711");
  EXPECT_EQ(LineSettingOf(choices, 2), "fd:7");
  EXPECT_FALSE(LineSettingIsStdio(choices, 2));
  choices = {};
  EXPECT_TRUE(LineSettingIsStdio(choices, 2));
  EXPECT_TRUE(LineSettingIsStdio(choices, 0));
  EXPECT_TRUE(LineSettingIsStdio(choices, 5));
}

TEST_F(LineSettingsTest, TheConfigurationFilesSettingsStandInForTheEnvironment) {
  setenv("DOOR_COM2", "/dev/ttyS1", 1);
  setenv("DOOR_CHARSET", "utf8", 1);
  EXPECT_TRUE(LineSetFromFile(choices, "DOOR_COM2", "tcp:{1}"));
  EXPECT_TRUE(LineSetFromFile(choices, "DOOR_CHARSET", "cp437"));
  EXPECT_TRUE(LineSetFromFile(choices, "DOOR_COM2_TELNET", "1"));
  for (const char* name : {"DOOR_COM5", "DOOR_COM", "DOOR_COM1_TELNETX", "PATH", "DOOR_CONSOLE"})
    EXPECT_FALSE(LineSetFromFile(choices, name, "x")) << name;
  EXPECT_EQ(LineSettingGiven(choices, 2), "tcp:{1}");
  EXPECT_EQ(LineSettingOf(choices, 2), "tcp:{1}");
  EXPECT_EQ(LineCharsetOf(choices), LineCharset::Cp437);
  EXPECT_EQ(LineTelnetOf(choices, 2), LineTelnet::First);
  LineChoose(choices, 2, "tcp:4711");
  EXPECT_EQ(LineSettingOf(choices, 2), "tcp:4711");  // start-up's filled-in choice over either
  EXPECT_EQ(LineSettingGiven(choices, 2), "tcp:{1}");
  choices = {};
  EXPECT_EQ(LineSettingOf(choices, 2), "/dev/ttyS1");
  EXPECT_EQ(LineCharsetOf(choices), LineCharset::Utf8);
}

// Telnet is the sysop's switch: on, the door speaks it first; off, never; unset (or a word that is
// neither), the door speaks it once the other end does, whatever start-up chose for the line.
TEST_F(LineSettingsTest, TelnetIsTheSysopsSwitchElseWhenTheOtherEndSpeaksIt) {
  struct Case {
    const char* setting;  // DOOR_COM1_TELNET; nullptr: unset
    LineTelnet telnet;
  } cases[] = {
      {nullptr, LineTelnet::WhenSpoken}, {"", LineTelnet::WhenSpoken}, {"maybe", LineTelnet::WhenSpoken},
      {"1", LineTelnet::First},          {"yes", LineTelnet::First},   {"0", LineTelnet::Never},
      {"Off", LineTelnet::Never},
  };
  for (const Case& c : cases) {
    for (bool chosen : {false, true}) {
      Clear();
      if (c.setting) setenv("DOOR_COM1_TELNET", c.setting, 1);
      if (chosen) LineChoose(choices, 1, "fd:7");  // a DOOR32.SYS socket
      EXPECT_EQ(LineTelnetOf(choices, 1), c.telnet) << (c.setting ? c.setting : "unset") << " " << chosen;
      EXPECT_EQ(LineTelnetOf(choices, 2), LineTelnet::WhenSpoken);
      EXPECT_EQ(LineTelnetOf(choices, 5), LineTelnet::Never);
    }
  }
}

TEST_F(LineSettingsTest, CharsetIsCp437UnlessUtf8) {
  EXPECT_EQ(LineCharsetOf(choices), LineCharset::Cp437);
  for (const char* value : {"utf8", "UTF-8", "Utf8"}) {
    setenv("DOOR_CHARSET", value, 1);
    EXPECT_EQ(LineCharsetOf(choices), LineCharset::Utf8) << value;
  }
  for (const char* value : {"cp437", "latin1", ""}) {
    setenv("DOOR_CHARSET", value, 1);
    EXPECT_EQ(LineCharsetOf(choices), LineCharset::Cp437) << value;
  }
}

TEST_F(LineSettingsTest, HandleKindsAreWhatTheDescriptorIs) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int datagrams[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr addr{};
  addr.sa_family = AF_UNIX;  // an abstract address of the kernel's choosing
  // Passing only the family's size makes Linux pick a free abstract name, so no socket file is
  // left to remove.
  ASSERT_EQ(bind(listener, &addr, sizeof(sa_family_t)), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  int pipes[2];
  ASSERT_EQ(pipe(pipes), 0);
  std::string slavePath;
  int master = OpenTestPty(slavePath);
  ASSERT_GE(master, 0);
  int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  int closed = dup(pipes[0]);
  // Nothing opens another descriptor before the checks, so this number stays unused until then.
  close(closed);

  EXPECT_EQ(HandleKindOf(pair[0]), HandleKind::Socket);
  EXPECT_EQ(HandleKindOf(datagrams[0]), HandleKind::Other);
  EXPECT_EQ(HandleKindOf(listener), HandleKind::ListeningSocket);
  EXPECT_EQ(HandleKindOf(pipes[0]), HandleKind::Other);
  EXPECT_EQ(HandleKindOf(slave), HandleKind::Terminal);
  EXPECT_EQ(HandleKindOf(closed), HandleKind::NotOpen);
  EXPECT_EQ(HandleKindOf(-1), HandleKind::NotOpen);
  // The low 32 bits of this value are zero, so cutting it to an int would ask about descriptor 0
  // instead.
  EXPECT_EQ(HandleKindOf(int64_t{1} << 40), HandleKind::NotOpen);
  for (int fd : {pair[0], pair[1], datagrams[0], datagrams[1], listener, pipes[0], pipes[1], master, slave}) close(fd);
}

}  // namespace
