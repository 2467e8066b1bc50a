#include "output/display_text.h"

#include <algorithm>
#include <string>

#include "dropfiles/door_session.h"
#include "output/screen_control.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "runtime/carrier_watch.h"

namespace {

// The escape and line-end bytes are fixed; using them directly keeps output right even before
// start-up has built session.escChar and session.crlf.
constexpr char kEsc = '\x1b';
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kReset = "\x1b[0m";

constexpr int kTextRows = 23;
constexpr int kTextColumns = 80;

struct Delimiter {
  char ch;
  int16_t colour;  // the bright colour; '*' takes 8 from it
};

constexpr Delimiter kDelimiters[] = {
    {'@', 11}, {'^', 12}, {'|', 13}, {'{', 14}, {'}', 15}, {'~', 9}, {'`', 10},
};

const Delimiter* FindDelimiter(char ch) {
  for (const Delimiter& d : kDelimiters)
    if (d.ch == ch) return &d;
  return nullptr;
}

bool IsModifier(char ch) { return ch == '*' || ch == '%'; }

// A colour sequence of AnsiColor made to blink: a normal-intensity one gets the intensity digit 5;
// a bright one is kept and followed by a blinking copy, so the colour stays bright.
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

std::string Sequence(int16_t foreground, int16_t background, bool blink) {
  std::string sequence = AnsiColorSequence(foreground, background);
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
void ProcessMarkup(std::string& coloured, std::string& plain, int16_t foreground, int16_t background, bool blink) {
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
    rebuilt += Sequence(colour, background, enclosedBlinks);
    rebuilt.append(coloured, open + 1, close - open - 1);
    rebuilt += kReset;
    rebuilt += Sequence(foreground, background, blink);
    rebuilt.append(coloured, close + 1);
    coloured = std::move(rebuilt);

    // The old opening position now lies inside the inserted reset and colour sequences, which
    // hold no delimiters, so the scan goes on into the enclosed text and the rest.
    scan = open;
    DropTwo(plain, delimiter->ch);
  }
}

void ApplyCase(std::string& text, int16_t caseMode) {
  if (caseMode == 1) {
    for (char& ch : text)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  } else if (caseMode == -1) {
    for (char& ch : text)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
}

}  // namespace

void StripColorModifiers(std::string& text, int16_t start) {
  // start is a 0-based index; the walk ends where the text ended when it began.
  const size_t end = text.size();
  for (size_t i = start < 0 ? 0 : static_cast<size_t>(start); i < end && i < text.size(); ++i) {
    if (i + 2 < text.size() && FindDelimiter(text[i + 2]) != nullptr &&
        ((text[i] == '%' && text[i + 1] == '*') || (text[i] == '*' && text[i + 1] == '%')))
      text.erase(i, 2);
    if (i + 1 < text.size() && IsModifier(text[i]) && FindDelimiter(text[i + 1]) != nullptr) text.erase(i, 1);
  }
}

void DisplayText(std::string& text, int16_t foreground, int16_t background, int16_t blink, int16_t bell, int16_t row, int16_t column, int16_t newLineAfter, int16_t centre, int16_t caseMode) {
  if (row != 0) session.cursorRow = row;
  if (column != 0) session.cursorColumn = column;

  ApplyCase(text, caseMode);

  std::string coloured = Sequence(foreground, background, blink != 0) + text;
  std::string plain = text;
  if (plain.find_first_of("*%") != std::string::npos) StripColorModifiers(plain, 0);
  if (session.literalNextWrite == 0) ProcessMarkup(coloured, plain, foreground, background, blink != 0);

  session.cursorRow = std::clamp<int16_t>(session.cursorRow, 1, kTextRows);
  session.cursorColumn = std::clamp<int16_t>(session.cursorColumn, 1, kTextColumns);
  if (centre == 1 && plain.size() <= static_cast<size_t>(kTextColumns))
    session.cursorColumn = static_cast<int16_t>(std::max<int>(1, (kTextColumns - static_cast<int>(plain.size())) / 2));

  std::string output;
  if (session.ansiDetected == -1) {
    output += kEsc;
    output += '[' + std::to_string(session.cursorRow) + ';' + std::to_string(session.cursorColumn) + 'f';
    output += session.ansiOn == -1 ? coloured : plain;
    output += kReset;
  } else {
    output = plain;
  }

  if (session.screenOn == -1) {
    ScreenSetCursor(session.cursorRow, session.cursorColumn);
    ConsoleWrite(output);
  }
  if (session.localMode == 0) {
    if (bell != 0) output += '\a';
    SendToCaller(output);
  }

  size_t advanced = static_cast<size_t>(session.cursorColumn) + plain.size();
  session.cursorColumn = static_cast<int16_t>(std::min<size_t>(advanced, kTextColumns));

  if (newLineAfter != 0) NewLines(1);

  ScreenSetColor(15, 0);
  session.literalNextWrite = 0;
}

void DisplayText(std::string_view text, int16_t foreground, int16_t background, int16_t blink, int16_t bell, int16_t row, int16_t column, int16_t newLineAfter, int16_t centre, int16_t caseMode) {
  std::string copy(text);
  DisplayText(copy, foreground, background, blink, bell, row, column, newLineAfter, centre, caseMode);
}

void NewLines(int16_t count) {
  if (count < 1) return;
  for (int16_t n = 0; n < count; ++n) {
    if (session.localMode == 0) SendToCaller(kCrLf);
    if (session.screenOn == -1) ConsoleWrite(kCrLf);
    ++session.cursorRow;
    if (session.cursorRow > kTextRows) {
      session.cursorRow = kTextRows;
      // Past the last row the caller's screen gets one more line end, unless the last key was a
      // lone Enter.
      if (session.inputResult != "\r") SendToCaller(kCrLf);
    }
  }
  session.cursorColumn = 1;
}

void SendToCaller(std::string_view bytes) {
  if (session.localMode != 0 || !SerialIsOpen()) return;
  SerialSend(bytes);
  CarrierWatchPoll();
}
