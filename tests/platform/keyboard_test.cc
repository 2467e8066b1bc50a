#include "platform/keyboard.h"

#include <set>
#include <string>

#include "door_fixture.h"

namespace {

TEST(KeyboardDecode, TerminalKeysBecomePcKeys) {
  struct Case {
    int termKey;
    std::string pc;
  } cases[] = {
      {'a', "a"},
      {'Z', "Z"},
      {27, "\x1b"},
      {13, "\r"},
      {10, "\r"},
      {kTermKeyEnter, "\r"},
      {8, "\b"},
      {127, "\b"},
      {kTermKeyBackspace, "\b"},
      {0x82, "\x82"},  // a code page 437 letter (é) as the PC gave it
      {3, "\x03"},     // Ctrl-C is only a key in the door
      {0, ""},         // alone it would read as half an extended key
      {kTermKeyF1, ExtendedKey(kScanF1)},
      {kTermKeyF1 + 4, ExtendedKey(kScanF5)},
      {kTermKeyF1 + 7, ExtendedKey(kScanF8)},
      {kTermKeyF1 + 9, ExtendedKey(kScanF10)},
      {kTermKeyUp, ExtendedKey(kScanUp)},
      {kTermKeyDown, ExtendedKey(kScanDown)},
      {kTermKeyLeft, ExtendedKey(kScanLeft)},
      {kTermKeyRight, ExtendedKey(kScanRight)},
      {kTermKeyHome, ExtendedKey(kScanHome)},
      {kTermKeyEnd, ExtendedKey(kScanEnd)},
      {kTermKeyPgUp, ExtendedKey(kScanPgUp)},
      {kTermKeyPgDn, ExtendedKey(kScanPgDn)},
      {kTermKeyInsert, ExtendedKey(kScanInsert)},
      {kTermKeyDelete, ExtendedKey(kScanDelete)},
      {kTermKeyAlt + 'x', ExtendedKey(kScanAltX)},
      {kTermKeyAlt + 'X', ExtendedKey(kScanAltX)},
      {kTermKeyAlt + 'n', ExtendedKey(kScanAltN)},
      {kTermKeyAlt + 'a', ExtendedKey(0x1E)},
      {kTermKeyAlt + 'q', ExtendedKey(0x10)},
      {kTermKeyAlt + 'm', ExtendedKey(0x32)},
      {kTermKeyAlt + '1', ""},  // Alt with a digit or a sign has no code the door reads
      {kTermKeyAlt + '[', ""},
      {kTermKeyMeta + (0x80 | 'x'), ExtendedKey(kScanAltX)},
      {kTermKeyMeta + (0x80 | 'N'), ExtendedKey(kScanAltN)},
      {kTermKeyMeta + (0x80 | '5'), ""},
      {kTermKeyF1 + 10, ""},  // past F10
      {0x4000, ""},
      {-1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyboardDecode(c.termKey), c.pc) << std::hex << c.termKey;
}

TEST(KeyboardDecode, EveryAltLetterHasItsOwnScanCode) {
  std::set<std::string> seen;
  for (char c = 'a'; c <= 'z'; ++c) {
    std::string key = KeyboardDecode(kTermKeyAlt + c);
    ASSERT_EQ(key.size(), 2u) << c;
    EXPECT_EQ(key[0], '\0');
    EXPECT_GE(key[1], 0x10);
    EXPECT_LE(key[1], 0x32);
    EXPECT_TRUE(seen.insert(key).second) << c;
  }
}

class KeyboardFakeTest : public DoorTest {};

TEST_F(KeyboardFakeTest, PressedKeysComeBackOneByOneInOrder) {
  EXPECT_FALSE(KeyboardFakeHasInput());
  EXPECT_EQ(KeyboardRead(), "");
  KeyboardFakePress("a");
  KeyboardFakePress(ExtendedKey(kScanF8));
  KeyboardFakePress("\x1b");
  EXPECT_TRUE(KeyboardFakeHasInput());
  EXPECT_EQ(KeyboardPollFd(), -1);
  EXPECT_EQ(KeyboardRead(), "a");
  EXPECT_EQ(KeyboardRead(), ExtendedKey(kScanF8));
  EXPECT_EQ(KeyboardRead(), "\x1b");
  EXPECT_FALSE(KeyboardFakeHasInput());
  EXPECT_EQ(KeyboardRead(), "");

  KeyboardFakePress("b");
  KeyboardUseFake();
  EXPECT_FALSE(KeyboardFakeHasInput()) << "a fresh fake starts empty";
}

}  // namespace
