#include "output/display_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "output/output_state.h"
#include "output/screen_control.h"
#include "platform/screen.h"
#include "platform/serial.h"

namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kReset = "\x1b[0m";  // SGR 0: every attribute back to normal

constexpr int kTextRows = 23;
constexpr int kTextColumns = 80;

struct Delimiter {
  char ch;
  int16_t colour;  // the bright colour; '*' takes 8 from it
};

constexpr Delimiter kDelimiters[] = {
    {'@', 11}, {'^', 12}, {'|', 13}, {'{', 14}, {'}', 15}, {'~', 9}, {'`', 10},
};

// Each byte's delimiter, one look-up a byte: every character of every text shown (a whole
// repainted screen too) is checked.
constexpr auto kDelimiterOf = [] {
  std::array<const Delimiter*, 256> table{};
  for (const Delimiter& d : kDelimiters) table[static_cast<uint8_t>(d.ch)] = &d;
  return table;
}();

const Delimiter* FindDelimiter(char ch) { return kDelimiterOf[static_cast<uint8_t>(ch)]; }

bool IsModifier(char ch) { return ch == '*' || ch == '%'; }

// A colour sequence (SGR) of AnsiColor made to blink: a normal-intensity one gets the intensity
// digit 5; a bright one is kept and followed by a blinking copy, so the colour stays bright.
std::string Blinking(std::string sequence) {
  if (sequence.size() < 3) return sequence;
  if (sequence[2] == '1') {
    std::string second = sequence;
    second[2] = '5';
    return sequence + second;
  }
  sequence[2] = '5';
  return sequence;
}

std::string Sequence(const Screens& screens, int16_t foreground, int16_t background, bool blink) {
  std::string sequence = AnsiColorSequence(screens, foreground, background);
  return blink ? Blinking(std::move(sequence)) : sequence;
}

// Removes the first two occurrences of ch from text.
void DropTwo(std::string& text, char ch) {
  for (int n = 0; n < 2; ++n) {
    size_t at = text.find(ch);
    if (at == std::string::npos) return;
    text.erase(at, 1);
  }
}

// Turns every delimiter pair of the coloured copy into colour changes, and drops the same pairs'
// delimiters from the plain copy.
void ProcessMarkup(const Screens& screens, std::string& coloured, std::string& plain, int16_t foreground,
                   int16_t background, bool blink) {
  size_t scan = 0;
  for (;;) {
    size_t open = std::string::npos;
    size_t close = std::string::npos;
    const Delimiter* delimiter = nullptr;
    for (size_t i = scan; i < coloured.size(); ++i) {
      const Delimiter* d = FindDelimiter(coloured[i]);
      if (d == nullptr) continue;
      size_t twin = coloured.find(coloured[i], i + 1);
      if (twin == std::string::npos) continue;  // a lone delimiter is an ordinary character
      open = i;
      close = twin;
      delimiter = d;
      break;
    }
    if (delimiter == nullptr) return;

    int16_t colour = delimiter->colour;
    bool enclosedBlinks = false;
    size_t dropped = 0;
    if (open >= 2 && ((coloured[open - 2] == '%' && coloured[open - 1] == '*') ||
                      (coloured[open - 2] == '*' && coloured[open - 1] == '%'))) {
      dropped = 2;
      colour -= 8;
      enclosedBlinks = true;
    } else if (open >= 1 && coloured[open - 1] == '*') {
      dropped = 1;
      colour -= 8;
    } else if (open >= 1 && coloured[open - 1] == '%') {
      dropped = 1;
      enclosedBlinks = true;
    }

    std::string rebuilt = coloured.substr(0, open - dropped);
    rebuilt += kReset;
    rebuilt += Sequence(screens, colour, background, enclosedBlinks);
    rebuilt.append(coloured, open + 1, close - open - 1);
    rebuilt += kReset;
    rebuilt += Sequence(screens, foreground, background, blink);
    rebuilt.append(coloured, close + 1);
    coloured = std::move(rebuilt);

    // The old opening position now lies inside the inserted reset and colour sequences, which
    // hold no delimiters, so the scan goes on into the enclosed text and the rest.
    scan = open;
    DropTwo(plain, delimiter->ch);
  }
}

// ASCII letters only; CP437's accented letters keep their case.
void ApplyCase(std::string& text, TextCase textCase) {
  if (textCase == TextCase::Upper) {
    for (char& ch : text)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  } else if (textCase == TextCase::Lower) {
    for (char& ch : text)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
}

}  // namespace

std::string StripColorModifiers(std::string_view source, size_t start) {
  // The walk ends where the text ended when it began.
  std::string text(source);
  const size_t end = text.size();
  for (size_t i = start; i < end && i < text.size(); ++i) {
    if (i + 2 < text.size() && FindDelimiter(text[i + 2]) != nullptr &&
        ((text[i] == '%' && text[i + 1] == '*') || (text[i] == '*' && text[i + 1] == '%')))
      text.erase(i, 2);
    if (i + 1 < text.size() && IsModifier(text[i]) && FindDelimiter(text[i + 1]) != nullptr) text.erase(i, 1);
  }
  return text;
}

void DisplayText(Screens& screens, std::string_view source, const TextStyle& style, const Placement& at) {
  OutputState& out = screens.output;
  const CallerFacts& caller = screens.session.caller;
  if (at.row != 0) out.cursorRow = at.row;
  if (at.column != 0) out.cursorColumn = at.column;

  std::string text(source);
  ApplyCase(text, style.textCase);

  std::string coloured = Sequence(screens, style.foreground, style.background, style.blink) + text;
  // A literal write shows what was typed: a '*' or '%' before a delimiter is the caller's own
  // character there, so the plain copy keeps it and the cursor moves past every character shown.
  std::string plain =
      !style.literal && text.find_first_of("*%") != std::string::npos ? StripColorModifiers(text) : text;
  if (!style.literal) ProcessMarkup(screens, coloured, plain, style.foreground, style.background, style.blink);

  out.cursorRow = std::clamp<int16_t>(out.cursorRow, 1, kTextRows);
  out.cursorColumn = std::clamp<int16_t>(out.cursorColumn, 1, kTextColumns);
  if (at.centre && plain.size() <= static_cast<size_t>(kTextColumns))
    out.cursorColumn = static_cast<int16_t>(std::max<int>(1, (kTextColumns - static_cast<int>(plain.size())) / 2));

  std::string output;
  if (caller.ansiDetected) {
    // HVP (horizontal and vertical position): ESC [ row ; column f.
    output += kEsc;
    output += '[' + std::to_string(out.cursorRow) + ';' + std::to_string(out.cursorColumn) + 'f';
    output += caller.ansiOn ? coloured : plain;
    output += kReset;
  } else {
    output = plain;
  }

  // The page is the caller's, kept whether or not the sysop's terminal shows it.
  ScreenSetCursor(out.cursorRow, out.cursorColumn);
  ConsoleWrite(output);
  if (CallerOnLine(screens)) {
    if (style.bell) output += '\a';
    SendToCaller(screens, output);
  }

  size_t advanced = static_cast<size_t>(out.cursorColumn) + plain.size();
  out.cursorColumn = static_cast<int16_t>(std::min<size_t>(advanced, kTextColumns));

  if (at.newLineAfter) NewLines(screens, 1);

  ScreenSetColor(15, 0);
}

void MoveCursor(Screens& screens, int16_t row, int16_t column) {
  // An empty text in the console's white on black: HVP, then an SGR that the SGR 0 after it undoes.
  DisplayText(screens, std::string_view(), TextStyle{.foreground = 15}, Placement{.row = row, .column = column});
}

void NewLines(Screens& screens, int count) {
  OutputState& out = screens.output;
  if (count < 1) return;
  for (int n = 0; n < count; ++n) {
    if (CallerOnLine(screens)) SendToCaller(screens, kCrLf);
    ConsoleWrite(kCrLf);
    ++out.cursorRow;
    if (out.cursorRow > kTextRows) {
      out.cursorRow = kTextRows;
      // Past the last row the caller's screen gets one more line end, unless the last input was
      // a lone Enter.
      if (!out.loneEnterTyped) SendToCaller(screens, kCrLf);
    }
  }
  out.cursorColumn = 1;
}

void SendToCaller(const Screens& screens, std::string_view bytes) {
  if (!CallerOnLine(screens) || !SerialIsOpen()) return;
  SerialSend(bytes);
}
