#include "interact/show_file.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "interact/hot_keys.h"
#include "interact/input_state.h"
#include "interact/menu_key.h"
#include "interact/status_line.h"
#include "output/display_text.h"
#include "output/output_state.h"
#include "output/screen_control.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/serial.h"
#include "runtime/carrier_watch.h"

namespace {

constexpr size_t kChunkBytes = 4096;
// Bytes of escape sequences gathered for one row before they are sent on their own, so that a
// file of sequences without text cannot grow a row without bound.
constexpr size_t kMaxPieceBytes = 4096;
constexpr int kColumns = 80;
constexpr int16_t kTextRows = 23;
constexpr int kDefaultPageRows = 23;
constexpr char kEsc = 27, kCtrlZ = 26;
constexpr std::string_view kReset = "\x1b[0m";

constexpr int16_t kPromptColour = 14;

bool HasKey(std::string_view keys, char ch) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return std::any_of(keys.begin(), keys.end(), [&](char key) { return upper(key) == upper(ch); });
}

// Stop keys while the file scrolls: the control keys callers' terminals send to break off a
// listing, and the prompt's own stop keys (N and Q).
bool IsStopKey(const Door& door, char ch) {
  switch (ch) {
    case 3:   // Ctrl-C
    case 11:  // Ctrl-K
    case 24:  // Ctrl-X
      return true;
    default: return HasKey(door.session.texts.more.stopKeys, ch);
  }
}

// ECMA-48 escape sequences as a terminal skips them: ESC, then either CSI ('[', parameters, one
// final byte 0x40-0x7E) or one byte of its own.
enum class Escape { None, Started, Csi };

Escape NextEscapeState(Escape state, char ch) {
  const auto byte = static_cast<uint8_t>(ch);
  switch (state) {
    case Escape::None: return ch == kEsc ? Escape::Started : Escape::None;
    case Escape::Started: return ch == '[' ? Escape::Csi : Escape::None;
    case Escape::Csi: return byte >= 0x40 && byte <= 0x7E ? Escape::None : Escape::Csi;
  }
  return Escape::None;
}

// The bytes without their escape sequences, for a caller whose terminal takes no colour.
std::string WithoutEscapes(std::string_view bytes) {
  std::string text;
  Escape state = Escape::None;
  for (char ch : bytes) {
    const Escape next = NextEscapeState(state, ch);
    if (state == Escape::None && next == Escape::None) text += ch;
    state = next;
  }
  return text;
}

// Both screens get the file's bytes as they are; the caller's line turns them into UTF-8 where
// it speaks it.
void Emit(Door& door, std::string_view bytes) {
  if (bytes.empty()) return;
  if (door.session.sysop.screenOn) ConsoleWrite(bytes);
  if (!CallerOnLine(door)) return;
  if (door.session.caller.ansiOn) SendToCaller(door, bytes);
  else SendToCaller(door, WithoutEscapes(bytes));
}

enum class More { Next, Stop, Nonstop };

// Art that clears the screen or writes on rows 24 and 25 wipes the sysop's status rows: they are
// drawn again wherever the showing waits or ends.
void RedrawStatusRows(Door& door) {
  if (door.session.sysop.screenOn) StatusLine(door);
}

// The prompt's row cleared, the output back at its start for the next page.
void ErasePrompt(Door& door, int16_t row) {
  OutputState& out = door.output;
  if (door.session.caller.ansiDetected) {
    ClrEol(door, row, 1, 0);
  } else {
    // No cursor positioning on the caller's side: back over the prompt with as many blanks as
    // it has bytes (a markup pair's delimiters make more, never fewer), short of a wrap.
    const std::string blanks(std::min<size_t>(door.session.texts.more.prompt.size(), kColumns - 1), ' ');
    if (door.session.sysop.screenOn) {
      ScreenSetCursor(row, 1);
      ConsoleWrite(blanks);
    }
    SendToCaller(door, "\r" + blanks + "\r");
  }
  out.cursorRow = row;
  out.cursorColumn = 1;
  if (door.session.caller.ansiDetected) MoveCursor(door, row, 1);
  else if (door.session.sysop.screenOn) ScreenSetCursor(row, 1);
}

More AskMore(Door& door) {
  RedrawStatusRows(door);
  const int16_t row = door.output.cursorRow;
  const MorePromptTexts& more = door.session.texts.more;
  DisplayText(door, more.prompt, TextStyle{.foreground = kPromptColour}, Placement{.row = row, .column = 1});
  // The prompt's keys, Enter and the space bar turn the page; its stop keys stop; its nonstop
  // keys show the rest without prompts.
  const std::string keys = more.nextKeys + more.stopKeys + more.nonstopKeys + " \r";
  const char key = MenuKey(door, MenuKeyRequest{.keys = keys, .foreground = kPromptColour, .echo = false});
  ErasePrompt(door, row);
  if (HasKey(more.stopKeys, key)) return More::Stop;
  if (HasKey(more.nonstopKeys, key)) return More::Nonstop;
  return More::Next;
}

// Between two rows: a stop key from either side ends the showing; the sysop's other keys act as
// his hot keys; the caller's other keys are dropped. A hang-up ends the door here, as at every
// step, so a long file is not sent on into a line that is gone.
bool StopRequested(Door& door) {
  const bool onLine = !door.session.caller.localMode;
  const uint8_t byte = onLine ? SerialRead() : 0;
  if (byte == 0) {
    CarrierWatchPoll(door);
    if (onLine && SerialCarrierLost()) CarrierLost(door);
  } else {
    MarkActivity(door);
    if (IsStopKey(door, static_cast<char>(byte))) return true;
  }
  const std::optional<KeyEvent> key = KeyboardRead();
  if (!key) return false;
  const KeyOrigin origin = KeyboardLastOrigin();
  MarkActivity(door);
  if (key->key == Key::Char && IsStopKey(door, key->ch)) return true;
  HotKey(door, *key, origin);
  return false;
}

// The file cut into screen rows as a terminal fills them: a line end, or the 81st character
// shown on a row (the terminal wraps there). Escape sequences take no column.
class Pager {
 public:
  Pager(Door& door, const ShowFileRequest& request)
      : door_(door), pageRows_(ShowFilePageRows(door)), nonstop_(!request.pause) {}

  // false: stopped.
  bool Take(char ch) {
    if (crHeld_) {
      crHeld_ = false;
      if (ch == '\n') return EndLine();
      if (!Add('\r')) return false;  // a carriage return of its own: the row starts over
      column_ = 0;
    }
    if (ch == '\n') return EndLine();
    if (ch == '\r' && escape_ == Escape::None) {
      crHeld_ = true;
      return true;
    }
    return Add(ch);
  }

  // What is left of a last line without a line end.
  void Finish() {
    if (crHeld_) {
      piece_ += '\r';
      column_ = 0;
    }
    Emit(door_, piece_);
    piece_.clear();
    door_.output.cursorColumn = static_cast<int16_t>(std::min(kColumns, column_ + 1));
  }

 private:
  bool Add(char ch) {
    const Escape next = NextEscapeState(escape_, ch);
    const bool shown = escape_ == Escape::None && next == Escape::None;
    escape_ = next;
    if (shown) {
      if (!PageTurn()) return false;
      if (column_ == kColumns) {
        // The terminal wraps to a new row before this character.
        Emit(door_, piece_);
        piece_.clear();
        if (!RowDone()) return false;
        if (!PageTurn()) return false;
      }
      ++column_;
    }
    piece_ += ch;
    if (piece_.size() >= kMaxPieceBytes) {
      Emit(door_, piece_);
      piece_.clear();
    }
    return true;
  }

  bool EndLine() {
    if (!PageTurn()) return false;
    piece_ += "\r\n";
    Emit(door_, piece_);
    piece_.clear();
    return RowDone();
  }

  bool RowDone() {
    column_ = 0;
    OutputState& out = door_.output;
    out.cursorRow = std::min<int16_t>(static_cast<int16_t>(out.cursorRow + 1), kTextRows);
    out.cursorColumn = 1;
    ++rowsOnPage_;
    return !StopRequested(door_);
  }

  // A full page is followed by the prompt only when something follows it to show.
  bool PageTurn() {
    if (nonstop_ || rowsOnPage_ < pageRows_) return true;
    rowsOnPage_ = 0;
    switch (AskMore(door_)) {
      case More::Stop: return false;
      case More::Nonstop: nonstop_ = true; break;
      case More::Next: break;
    }
    return true;
  }

  Door& door_;
  const int pageRows_;
  bool nonstop_;
  int rowsOnPage_ = 0;
  int column_ = 0;  // characters shown on the current row
  Escape escape_ = Escape::None;
  bool crHeld_ = false;  // a CR that may be the first half of CR LF
  std::string piece_;    // the current row's bytes not yet sent
};

}  // namespace

int ShowFilePageRows(const Door& door) {
  const int16_t length = door.session.caller.pageLength;
  return length >= 2 ? length - 1 : kDefaultPageRows;
}

ShowFileEnd ShowFile(Door& door, const std::string& path, const ShowFileRequest& request) {
  if (!FileExists(path)) return ShowFileEnd::Missing;
  const FileReader file(path);
  OutputState& out = door.output;
  // Both cursors where the output stands, and the file's colours from the terminal's normal.
  MoveCursor(door, out.cursorRow, out.cursorColumn);
  Emit(door, kReset);

  Pager pager(door, request);
  ShowFileEnd end = ShowFileEnd::Shown;
  bool ended = false;
  for (uint64_t offset = 0; !ended && offset < file.Size();) {
    const std::string chunk = file.ReadAt(offset, kChunkBytes);
    if (chunk.empty()) break;
    offset += chunk.size();
    for (char ch : chunk) {
      if (ch == kCtrlZ) {
        ended = true;
        break;
      }
      if (!pager.Take(ch)) {
        end = ShowFileEnd::Stopped;
        ended = true;
        break;
      }
    }
  }
  if (end == ShowFileEnd::Shown) pager.Finish();
  Emit(door, kReset);
  ScreenSetColor(15, 0);
  RedrawStatusRows(door);
  return end;
}
