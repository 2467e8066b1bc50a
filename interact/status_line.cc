#include "interact/status_line.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "dropfiles/door_session.h"
#include "dropfiles/numbers.h"
#include "platform/screen.h"
#include "runtime/door_clock.h"

namespace {

constexpr uint8_t kBarAttr = 0x70;   // 0 on 7
constexpr uint8_t kNodeAttr = 0x4E;  // 14 on 4
constexpr uint8_t kFlagAttr = 0xF0;  // 16 on 7: blinking black on light grey

constexpr int kStatusRow = 24;
constexpr int kInfoRow = 25;

// Writes text on a status row from column on, cut at the right edge; returns the column after it.
int Put(int row, int column, std::string_view text, uint8_t attr) {
  if (column < 1) {
    size_t skip = static_cast<size_t>(1 - column);
    text = skip < text.size() ? text.substr(skip) : std::string_view{};
    column = 1;
  }
  if (column > kScreenColumns) return column + static_cast<int>(text.size());
  std::string_view shown = text.substr(0, std::min<size_t>(text.size(), kScreenColumns - column + 1));
  ScreenWriteAt(row, column, shown, attr);
  return column + static_cast<int>(text.size());
}

std::string RightAligned(long long value, size_t width) {
  std::string digits = TrimmedNumber(value);
  return digits.size() >= width ? digits : std::string(width - digits.size(), ' ') + digits;
}

// Minutes in the four-column field (three columns up to 999). Figures that cannot fit, which
// only a nonsense drop file can bring, are pinned to the field's limits so they never run over
// the flag and the clock beside them.
void PutMinutes(int row, long long minutes) {
  if (minutes > 999) {
    Put(row, 70, RightAligned(std::min<long long>(minutes, 9999), 4), kBarAttr);
  } else {
    Put(row, 71, RightAligned(std::max<long long>(minutes, -99), 3), kBarAttr);
  }
}

std::string TimesOnText(int16_t timesOn) {
  auto withComma = [](int value) {
    std::string digits = std::to_string(value);
    return digits.substr(0, digits.size() - 3) + "," + digits.substr(digits.size() - 3);
  };
  if (timesOn >= 1000) return withComma(timesOn);  // "#,###", and "##,###" from ten thousand
  if (timesOn >= 100) return RightAligned(timesOn, 3);
  if (timesOn >= 10) return RightAligned(timesOn, 2);
  return PrintedNumber(timesOn);
}

// The node field: two wide for nodes 1 to 99.
int PutNode(int row) {
  std::string node = TrimmedNumber(session.nodeNumber);
  if (session.nodeNumber < 10) node += ' ';
  return Put(row, 1, node, kNodeAttr);
}

void PlaceOutputCursor() {
  ScreenSetTextArea(1, 23);
  ScreenSetColor(15, 0);
  ScreenSetCursor(std::clamp<int>(session.cursorRow, 1, 23), std::clamp<int>(session.cursorColumn, 1, 80));
  ScreenShowCursor(true);
}

void BlankBars() {
  const std::string blanks(kScreenColumns, ' ');
  ScreenWriteAt(kStatusRow, 1, blanks, kBarAttr);
  ScreenWriteAt(kInfoRow, 1, blanks, kBarAttr);
}

std::string FlagLetter(int16_t flag) { return flag == -1 ? "Y" : "N"; }

}  // namespace

void StatusLine() {
  int now = MinuteOfDay();
  if (session.doorStartMinute > now) now += 1440;
  int inDoor = now - session.doorStartMinute;
  int used = now - session.callStartMinute;
  if (used < 0) used += 1440;
  session.minutesUsed = static_cast<int16_t>(std::clamp(used, -32768, 32767));
  int remaining = session.minutesLeft - session.timeAdjust - inDoor;
  session.timeRemaining = static_cast<int16_t>(remaining < 1 ? 0 : std::min(remaining, 32767));

  if (session.screenOn != -1) return;
  ScreenSetTextArea(1, 25);
  session.helpLineShown = 0;
  ScreenShowCursor(false);
  BlankBars();

  int column = PutNode(kStatusRow);
  std::string who = "(" + session.baudText;
  if (session.localMode == 0 && session.errorCorrecting != 0) who += "E";
  who += ") " + session.userName;
  column = Put(kStatusRow, column, who, kBarAttr);

  std::string program = session.programName + session.programVersion;
  int centre = (79 - static_cast<int>(program.size())) / 2;
  if (column > centre) centre = column + 2;
  Put(kStatusRow, centre, program, kBarAttr);

  PutMinutes(kStatusRow, session.minutesUsed);
  if (session.dropFileKind == kKindPcboardSys || session.dropFileKind == kKindUsersSys) {
    Put(kStatusRow, 74, std::string_view(session.sysopExitFlag).substr(0, 1), kFlagAttr);
  }
  Put(kStatusRow, 75, std::string_view(session.callStartText).substr(0, 5), kBarAttr);

  Put(kInfoRow, 1, session.ansiDetected == -1 ? "G" : "A", kBarAttr);
  Put(kInfoRow, 3, "(" + session.lastCallDate + ")  ", kBarAttr);
  // The number in the brackets has no source among the caller's facts; it has always read 0.
  Put(kInfoRow, 15, "Sec(0)=" + TrimmedNumber(session.securityLevel), kBarAttr);
  column = Put(kInfoRow, 27, "Times On=" + TimesOnText(session.timesOn), kBarAttr);
  Put(kInfoRow, column,
      "  Up:Dn=" + TrimmedNumber(session.uploads) + ":" + TrimmedNumber(session.downloads), kBarAttr);
  Put(kInfoRow, 60, "HOME=Help", kBarAttr);
  PutMinutes(kInfoRow, session.timeRemaining);
  Put(kInfoRow, 75, TimeOfDayHHMM(), kBarAttr);

  PlaceOutputCursor();
}

void StatusHelp() {
  if (session.helpLineShown != 0) {
    session.helpLineShown = 0;
    if (session.screenOn == -1) StatusLine();
    return;
  }
  session.helpLineShown = 1;
  if (session.screenOn != -1) return;

  ScreenSetTextArea(1, 25);
  ScreenSetCursor(kStatusRow, 1);
  ScreenShowCursor(false);
  BlankBars();
  int column = PutNode(kStatusRow);
  std::string keys;
  if (session.dropFileKind == kKindPcboardSys || session.dropFileKind == kKindUsersSys) {
    keys = std::string("ALT-N = NEXT   ALT-X = DOS    ") + '\x18' + " = Time+   " + '\x19' + " = Time-   " +
           '\x1a' + " = Level+   " + '\x1b' + " = Level-";
  } else {
    keys = std::string(" ") + '\x18' + " = Add Time     " + '\x19' + " = Subtract Time     " + '\x1a' +
           " = Add Level     " + '\x1b' + " = Subtract Level ";
  }
  Put(kStatusRow, column, keys, kBarAttr);
  Put(kInfoRow, 1, "  F3=Print[ ]  F4=Page[ ]  F5=Shell  F7=Alarm[ ]  F8=Dump  F9=Display  F10=Chat", kBarAttr);
  Put(kInfoRow, 12, FlagLetter(session.printerOn), kBarAttr);
  Put(kInfoRow, 24, FlagLetter(session.pageBell), kBarAttr);
  Put(kInfoRow, 47, FlagLetter(session.callerAlarm), kBarAttr);

  PlaceOutputCursor();
}
