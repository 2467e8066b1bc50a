#include "interact/menu_key.h"

#include <string>

#include "interact_fixture.h"

namespace {

using MenuKeyTest = InteractTest;

// Keys outside the set are taken and ignored; the answer comes back as the set spells it.
TEST_F(MenuKeyTest, TheFirstKeyOfTheSetFromEitherSideInAnyCase) {
  struct Case {
    const char* what;
    bool fromCaller;
    const char* typed;
    const char* keys;
    char answer;
  } cases[] = {
      {"others ignored", true, "x7y", "YNQ", 'Y'},      {"the sysop's key", false, "aq", "YNQ", 'Q'},
      {"a lower-case set", true, "N", "yn", 'n'},       {"Enter in the set", true, "x\r", "YN\r", '\r'},
      {"Enter not in the set", true, "\rn", "YN", 'N'}, {"any key", true, "%", "", '%'},
      {"any key, Enter", false, "\r", "", '\r'},
  };
  for (const Case& c : cases) {
    Fresh();
    Remote();
    if (c.fromCaller) SerialFakeReceive(c.typed);
    else Press(c.typed);
    EXPECT_EQ(MenuKey(door, MenuKeyRequest{.keys = c.keys, .echo = false}), c.answer) << c.what;
    EXPECT_FALSE(SerialFakeHasInput() || KeyboardFakeHasInput()) << c.what;  // nothing read past the answer
    EXPECT_EQ(WithoutAnsi(SerialFakeTakeSent()), "") << c.what;              // no echo, no line end
    EXPECT_FALSE(door.input.skipNewLine) << c.what;
  }
}

// The prompt is written once however many keys miss; the answer is echoed and the line ended.
TEST_F(MenuKeyTest, ThePromptOnceAndTheAnswerEchoed) {
  Remote();
  SerialFakeReceive("abc");
  After(1000, [] { SerialFakeReceive("d"); });
  EXPECT_EQ(MenuKey(door, MenuKeyRequest{.keys = "DE", .prompt = "Choose (D/E): "}), 'D');
  EXPECT_EQ(Columns(1, 1, 16), "Choose (D/E): D ");
  EXPECT_EQ(door.output.cursorRow, 2);
  EXPECT_EQ(door.output.cursorColumn, 1);
  const std::string sent = WithoutAnsi(SerialFakeTakeSent());
  EXPECT_EQ(sent, "Choose (D/E): D\r\n");
}

// The wait is GetInput's: the sysop's hot keys act, and a hang-up ends the door.
TEST_F(MenuKeyTest, TheKitsWaitGoesOnUnderneath) {
  Remote();
  door.drop.family = Family::ChainTxt;  // nothing to write back
  Press(Key::Up);
  After(500, [] { SerialFakeReceive("y"); });
  EXPECT_EQ(MenuKey(door, MenuKeyRequest{.keys = "YN", .echo = false}), 'Y');
  EXPECT_EQ(door.session.time.timeAdjust, -5);

  After(500, [] { SerialFakeHangUp(); });
  EXPECT_EQ(ExitCodeOf([this] { MenuKey(door, MenuKeyRequest{.keys = "YN"}); }), 0);
  EXPECT_TRUE(ScreenHas("Carrier lost ..."));
}

}  // namespace
