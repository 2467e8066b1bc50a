/*
 * Runs one prompt with a default through a table of typed replies and checks the returned text,
 * the local row, the caller's bytes and the cursor for each.
 */
#include "interact/input_default.h"

#include <string>

#include "interact_fixture.h"

namespace {

using InputDefaultTest = InteractTest;

TEST_F(InputDefaultTest, EnterKeepsTheShownDefaultAndTypingReplacesIt) {
  struct Case {
    const char* what;
    const char* typed;
    const char* defaultText;
    const char* shown;  // the row after the input
    const char* result;
  } cases[] = {
      {"Enter keeps it", "\r", "Springfield", "City: [Springfield] ", "Springfield"},
      {"typing replaces it", "Paris\r", "Springfield", "City: [Springfield] Paris", "Paris"},
      {"blanks are typed text", "  \r", "Springfield", "City: [Springfield]   ", "  "},
      {"no default", "\r", "", "City: ", ""},
      // The default is data: a '^' pair in a name is shown, not taken for a colour.
      {"shown as written", "\r", "^Bob^", "City: [^Bob^] ", "^Bob^"},
  };
  for (const Case& c : cases) {
    Fresh();
    // Must follow Fresh, which makes the caller local again; it also discards anything sent so
    // far, so the bytes compared below are the prompt's own.
    Remote();
    SerialFakeReceive(c.typed);
    const InputRequest request{.prompt = "City: ", .row = 3, .column = 1, .echo = true};
    EXPECT_EQ(InputWithDefault(door, request, c.defaultText), c.result) << c.what;
    const std::string shown(c.shown);
    // Compares only as many columns as the expected text has, 6 for "City: "; the exact match of
    // the sent bytes below rules out empty brackets after it.
    EXPECT_EQ(Columns(3, 1, static_cast<int>(shown.size())), shown) << c.what;
    EXPECT_EQ(WithoutAnsi(SerialFakeTakeSent()), shown + "\r\n") << c.what;
    EXPECT_EQ(door.output.cursorRow, 4) << c.what;
  }
}

}  // namespace
