// The local screen model's escape parser, fed through the output layer as the door feeds it: the
// input is a script of DisplayText calls (colour markup, styles and placements from the input),
// raw console writes (sequences cut anywhere), line ends, cursor moves, clears, text areas and
// display flags. After every step the cursors stay on the page and the text area within it; a
// literal text of plain characters placed on a row lands in exactly those cells, in its colours
// (checked until the first raw write, which may leave a sequence open).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "output/display_text.h"
#include "output/local_screen.h"
#include "output/output_state.h"
#include "output/screen_control.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "tests/fuzz/fuzz_harness.h"

namespace {

// The records and output state of the run the script draws for, fresh for every input.
Screens screens;

void Check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "does not hold: %s (cursor %d,%d; output %d,%d; area %d..%d)\n", what, ScreenCursorRow(),
               ScreenCursorColumn(), screens.output.cursorRow, screens.output.cursorColumn, ScreenTextAreaTop(),
               ScreenTextAreaBottom());
  std::abort();
}

class Script {
 public:
  explicit Script(std::string_view bytes) : bytes_(bytes) {}
  bool More() const { return at_ < bytes_.size(); }
  uint8_t Byte() { return at_ < bytes_.size() ? static_cast<uint8_t>(bytes_[at_++]) : 0; }
  std::string Text() {
    const size_t length = std::min<size_t>(Byte(), bytes_.size() - at_);
    std::string text(bytes_.substr(at_, length));
    at_ += length;
    return text;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

void OnThePage() {
  Check(ScreenCursorRow() >= 1 && ScreenCursorRow() <= kScreenRows, "the screen cursor's row is on the page");
  Check(ScreenCursorColumn() >= 1 && ScreenCursorColumn() <= kScreenColumns,
        "the screen cursor's column is on the page");
  Check(ScreenTextAreaTop() >= 1 && ScreenTextAreaTop() <= ScreenTextAreaBottom() &&
            ScreenTextAreaBottom() <= kScreenRows,
        "the text area is on the page");
}

void OutputOnTheText() {
  Check(screens.output.cursorRow >= 1 && screens.output.cursorRow <= 23, "the output row is a row of the text area");
  Check(screens.output.cursorColumn >= 1 && screens.output.cursorColumn <= kScreenColumns,
        "the output column is on the row");
}

bool Plain(const std::string& text) {
  for (char c : text)
    if (c < ' ' || c > '~') return false;
  return true;
}

// A raw write may end inside a sequence, which then goes on into the next write (a sequence cut
// across writes is parsed as if whole): the cells of a text after one are not the text's own.
bool rawWriteBefore = false;

void Display(Script& script) {
  const uint8_t flags = script.Byte();
  const uint8_t colours = script.Byte();
  TextStyle style;
  style.foreground = static_cast<int16_t>(colours & 15);
  style.background = static_cast<int16_t>((colours >> 4) & 7);
  style.blink = (colours & 0x80) != 0;
  style.bell = (flags & 1) != 0;
  style.textCase = static_cast<TextCase>((flags >> 1) % 3);
  style.literal = (flags & 8) != 0;
  Placement at;
  at.row = static_cast<int16_t>(script.Byte() % 27);
  at.column = static_cast<int16_t>(script.Byte() % 83);
  at.newLineAfter = (flags & 16) != 0;
  at.centre = (flags & 32) != 0;
  const std::string text = script.Text();
  DisplayText(screens, text, style, at);
  OnThePage();
  OutputOnTheText();

  // A literal text of plain characters that fits on its row, placed there on a screen that shows it.
  const OutputState& out = screens.output;
  const Session& session = screens.session;
  if (rawWriteBefore || !style.literal || at.newLineAfter || at.centre || style.textCase != TextCase::AsIs ||
      !Plain(text) || !session.sysop.screenOn || !session.caller.ansiDetected || at.row < 1 || at.row > 23 ||
      at.column < 1 || text.empty() || at.row < ScreenTextAreaTop() || at.row > ScreenTextAreaBottom() ||
      static_cast<size_t>(at.column) + text.size() > kScreenColumns)
    return;
  const uint8_t attr = static_cast<uint8_t>(
      session.caller.ansiOn ? PackAttr(style.foreground + (style.blink ? 16 : 0), style.background) : -1);
  for (size_t i = 0; i < text.size(); ++i) {
    const ScreenCell cell = ScreenGetCell(at.row, at.column + static_cast<int>(i));
    if (cell.ch != static_cast<uint8_t>(text[i])) {
      std::string row;
      for (int column = 1; column <= kScreenColumns; ++column)
        row += static_cast<char>(ScreenGetCell(at.row, column).ch);
      std::fprintf(stderr, "text \"%s\" at %d,%d; row %d: \"%s\"\n", text.c_str(), at.row, at.column, at.row,
                   row.c_str());
    }
    Check(cell.ch == static_cast<uint8_t>(text[i]), "a literal text lands in its cells");
    // A blinking text in a normal colour starts with SGR 5 in place of the reset, so it keeps the
    // intensity the output before it left (a clear leaves bold on): its bright bit is not checked
    // until that is settled.
    const uint8_t unsure = style.blink && style.foreground < 8 ? 0x08 : 0x00;
    if (session.caller.ansiOn) Check((cell.attr & ~unsure) == (attr & ~unsure), "a literal text has its colours");
  }
  Check(out.cursorColumn == at.column + static_cast<int>(text.size()) ||
            (out.cursorColumn == kScreenColumns && at.column + text.size() >= kScreenColumns),
        "the output column advances by the text");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto display = [](uint8_t flags, uint8_t colours, uint8_t row, uint8_t column, std::string_view text) {
    return std::string{'\0',
                       static_cast<char>(flags),
                       static_cast<char>(colours),
                       static_cast<char>(row),
                       static_cast<char>(column),
                       static_cast<char>(text.size())} +
           std::string(text);
  };
  FuzzSeed("markup", display(0, 0x1e, 3, 5, "Hello %*@there@ ~you~ *{and}* `%me`") +
                         display(8, 0x97, 10, 70, "literal @text@") + std::string("\x02\x03"));
  FuzzSeed("console", std::string("\x01\x30") + "\x1b[2J\x1b[12;40H\x1b[1;5;33;44mX\x1b[K\x1b[0m\r\n\b\a\x1b[99;99f" +
                          std::string("\x01\x06\x1b[3;") + std::string("\x01\x05") + "7mab\r");
  FuzzSeed("flags", std::string("\x05\x00\x05\x0f\x04\x01") + display(16, 0x07, 23, 1, "last row") +
                        std::string("\x02\x05\x03\x18\x50"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzDir();  // the current directory: whatever the door writes (an error log) lands there
  ResetDoorDoubles();
  screens = Screens{};
  Session& session = screens.session;
  session.sysop.screenOn = session.caller.ansiOn = session.caller.ansiDetected = true;
  SerialOpen(LineDescriptionOf(LineChoices{}, 1));
  ScreenSetTextArea(1, 23);
  rawWriteBefore = false;
  Script script(std::string_view(reinterpret_cast<const char*>(data), size));
  while (script.More()) {
    switch (script.Byte() % 7) {
      case 0: Display(script); break;
      case 1:
        ConsoleWrite(script.Text());
        rawWriteBefore = true;
        break;
      case 2: NewLines(screens, script.Byte() % 4); break;
      case 3: {
        const auto row = static_cast<int16_t>(script.Byte() % 27);
        MoveCursor(screens, row, static_cast<int16_t>(script.Byte() % 83));
        OutputOnTheText();
        break;
      }
      case 4: {
        const uint8_t what = script.Byte();
        if (what & 1) ClearScreen(screens, static_cast<int16_t>(what >> 1));
        else
          ClrEol(screens, static_cast<int16_t>(1 + (what >> 1) % 23), static_cast<int16_t>(1 + script.Byte() % 80),
                 static_cast<int16_t>(script.Byte() % 8));
        break;
      }
      case 5: {  // the text areas and switches the door itself sets (F9, the status rows)
        const uint8_t what = script.Byte();
        if (what & 1) ScreenSetTextArea(1, (what & 2) ? 25 : 23);
        session.sysop.screenOn = (what & 4) == 0;
        session.caller.ansiOn = (what & 8) == 0;
        session.caller.ansiDetected = (what & 16) == 0;
        session.caller.localMode = (what & 32) != 0;
        break;
      }
      case 6: LocalBackspace(); break;
    }
    OnThePage();
    SerialFakeTakeSent();
  }
  return 0;
}
