/*
 * Tests turning terminal character codes and Alt combinations into key events, and a fake keyboard
 * that hands queued events back in the order they went in. The two decoders are called directly,
 * with nullopt as the answer for input that is no key. The fake is filled by KeyboardFakeType and
 * KeyboardFakePress, which share one queue, and emptied by KeyboardRead.
 */
#include "platform/keyboard.h"

#include <optional>
#include <set>
#include <string>

#include "door_fixture.h"
#include "platform/console.h"

namespace {

using Event = std::optional<KeyEvent>;

TEST(KeyDecoding, TerminalCharactersBecomeKeys) {
  struct Case {
    int code;
    Event key;
  } cases[] = {
      {'a', KeyEvent{Key::Char, 'a'}},
      {'Z', KeyEvent{Key::Char, 'Z'}},
      {27, KeyEvent{Key::Esc, 27}},
      {13, KeyEvent{Key::Enter, '\r'}},
      {10, KeyEvent{Key::Enter, '\r'}},
      {8, KeyEvent{Key::Backspace, 8}},
      {127, KeyEvent{Key::Backspace, 8}},
      {0x82, KeyEvent{Key::Char, '\x82'}},  // a code page 437 letter (é)
      {3, KeyEvent{Key::Char, 3}},          // Ctrl-C is only a key in the door
      {0, std::nullopt},                    // Ctrl-Space: a line never holds a NUL
      {256, std::nullopt},
      {-1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ConsoleKeyOfCode(c.code), c.key) << c.code;
}

TEST(KeyDecoding, AltWithALetterIsAnAltKey) {
  struct Case {
    int ch;
    Event key;
  } cases[] = {
      {'x', KeyEvent{Key::AltX}},
      {'X', KeyEvent{Key::AltX}},
      {'n', KeyEvent{Key::AltN}},
      {'N', KeyEvent{Key::AltN}},
      {'a', KeyEvent{Key::Alt, 'a'}},
      {'q', KeyEvent{Key::Alt, 'q'}},
      {'M', KeyEvent{Key::Alt, 'm'}},
      {'1', std::nullopt},  // Alt with a digit or a sign is no key the door reads
      {'5', std::nullopt},
      {'[', std::nullopt},
      {0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ConsoleAltKeyOf(c.ch), c.key) << static_cast<char>(c.ch);
}

TEST(KeyDecoding, EveryAltLetterIsAKeyOfItsOwn) {
  std::set<std::pair<Key, char>> seen;
  for (char c = 'a'; c <= 'z'; ++c) {
    Event key = ConsoleAltKeyOf(c);
    // Ends the test on failure, since the checks below dereference the optional.
    ASSERT_TRUE(key.has_value()) << c;
    // For 'c' this is 99 - 97 + 65 = 67, which is 'C'.
    EXPECT_EQ(ConsoleAltKeyOf(c - 'a' + 'A'), key) << "upper and lower case are one key";
    // insert reports false for a pair already in the set. Both halves count: a and q share
    // Key::Alt and differ only in ch, while x and n have a Key of their own.
    EXPECT_TRUE(seen.insert({key->key, key->ch}).second) << c;
  }
}

class KeyboardFakeTest : public DoorTest {};

TEST_F(KeyboardFakeTest, PressedKeysComeBackOneByOneInOrder) {
  EXPECT_FALSE(KeyboardFakeHasInput());
  EXPECT_EQ(KeyboardRead(), std::nullopt);
  KeyboardFakeType("a");
  KeyboardFakePress({Key::F8});
  KeyboardFakeType("\x1b\r\b\x03");
  EXPECT_TRUE(KeyboardFakeHasInput());
  // poll skips a negative descriptor, so -1 gives it nothing to watch even while keys are queued.
  EXPECT_EQ(KeyboardPollFd(), -1);
  EXPECT_EQ(KeyboardRead(), (KeyEvent{Key::Char, 'a'}));
  EXPECT_EQ(KeyboardRead(), (KeyEvent{Key::F8}));
  EXPECT_EQ(KeyboardRead(), (KeyEvent{Key::Esc, 27}));
  EXPECT_EQ(KeyboardRead(), (KeyEvent{Key::Enter, '\r'}));
  EXPECT_EQ(KeyboardRead(), (KeyEvent{Key::Backspace, 8}));
  EXPECT_EQ(KeyboardRead(), (KeyEvent{Key::Char, 3}));
  EXPECT_FALSE(KeyboardFakeHasInput());
  EXPECT_EQ(KeyboardRead(), std::nullopt);

  // Left unread, so that the reset has a key to drop.
  KeyboardFakeType("b");
  KeyboardUseFake();
  EXPECT_FALSE(KeyboardFakeHasInput()) << "a fresh fake starts empty";
}

}  // namespace
