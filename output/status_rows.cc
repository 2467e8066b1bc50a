#include "output/status_rows.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/screen.h"
#include "session/numbers.h"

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
int PutNode(int row, int16_t nodeNumber) {
  std::string node = TrimmedNumber(nodeNumber);
  if (nodeNumber < 10) node += ' ';
  return Put(row, 1, node, kNodeAttr);
}

// The flag of column 74; an unset flag leaves the bar's blank there.
std::string_view ExitFlagText(SysopExitFlag flag) {
  switch (flag) {
    case SysopExitFlag::Blank: return " ";
    case SysopExitFlag::Normal: return "N";
    case SysopExitFlag::Exit: return "X";
    case SysopExitFlag::Unset: break;
  }
  return "";
}

void PlaceOutputCursor(const OutputState& out) {
  ScreenSetTextArea(1, 23);
  ScreenSetColor(15, 0);
  ScreenSetCursor(std::clamp<int>(out.cursorRow, 1, 23), std::clamp<int>(out.cursorColumn, 1, 80));
  ScreenShowCursor(true);
}

void BlankBars() {
  const std::string blanks(kScreenColumns, ' ');
  ScreenWriteAt(kStatusRow, 1, blanks, kBarAttr);
  ScreenWriteAt(kInfoRow, 1, blanks, kBarAttr);
}

// Each switch's letter goes into the blank of the next "[ ]" of the function keys' row, so a
// replaced row keeps its brackets wherever it puts them.
void PutSwitches(const StatusFigures& figures) {
  const StatusRowTexts& labels = figures.labels;
  const bool switches[] = {figures.printerOn, figures.pageBell, figures.callerAlarm};
  size_t at = 0;
  for (bool on : switches) {
    at = labels.functionKeys.find("[ ]", at);
    if (at == std::string::npos) return;
    Put(kInfoRow, static_cast<int>(at) + 2, on ? labels.switchOn : labels.switchOff, kBarAttr);
    at += 3;
  }
}

}  // namespace

void DrawStatusRows(Screens& screens, const StatusFigures& figures) {
  screens.output.helpRowsShown = false;
  ScreenSetTextArea(1, 25);
  ScreenShowCursor(false);
  BlankBars();

  int column = PutNode(kStatusRow, figures.nodeNumber);
  std::string who = "(" + figures.baudText;
  if (figures.errorCorrecting) who += "E";
  who += ") " + figures.userName;
  column = Put(kStatusRow, column, who, kBarAttr);

  int centre = (79 - static_cast<int>(figures.program.size())) / 2;
  if (column > centre) centre = column + 2;
  Put(kStatusRow, centre, figures.program, kBarAttr);

  PutMinutes(kStatusRow, figures.minutesUsed);
  if (figures.pcboardFamily) Put(kStatusRow, 74, ExitFlagText(figures.exitFlag), kFlagAttr);
  Put(kStatusRow, 75, std::string_view(figures.callStartText).substr(0, 5), kBarAttr);

  // G: the caller's terminal takes cursor positioning (graphics); A: plain text only.
  Put(kInfoRow, 1, screens.session.caller.ansiDetected ? "G" : "A", kBarAttr);
  Put(kInfoRow, 3, "(" + figures.lastCallDate + ")  ", kBarAttr);
  // The number in the brackets has no source among the caller's facts; it has always read 0.
  const StatusRowTexts& labels = figures.labels;
  Put(kInfoRow, 15, labels.security + TrimmedNumber(figures.securityLevel), kBarAttr);
  column = Put(kInfoRow, 27, labels.timesOn + TimesOnText(figures.timesOn), kBarAttr);
  Put(kInfoRow, column, labels.upDown + TrimmedNumber(figures.uploads) + ":" + TrimmedNumber(figures.downloads),
      kBarAttr);
  Put(kInfoRow, 60, labels.helpKey, kBarAttr);
  PutMinutes(kInfoRow, figures.timeRemaining);
  Put(kInfoRow, 75, figures.clockText, kBarAttr);

  PlaceOutputCursor(screens.output);
}

void DrawHelpRows(Screens& screens, const StatusFigures& figures) {
  screens.output.helpRowsShown = true;
  ScreenSetTextArea(1, 25);
  ScreenSetCursor(kStatusRow, 1);
  ScreenShowCursor(false);
  BlankBars();
  int column = PutNode(kStatusRow, figures.nodeNumber);
  const StatusRowTexts& labels = figures.labels;
  Put(kStatusRow, column, figures.pcboardFamily ? labels.pcboardKeys : labels.keys, kBarAttr);
  Put(kInfoRow, 1, labels.functionKeys, kBarAttr);
  PutSwitches(figures);

  PlaceOutputCursor(screens.output);
}

void OutputSetStatusFigures(Screens& screens, StatusFigures figures) {
  screens.output.statusFigures = std::move(figures);
}

void RedrawStatusRows(Screens& screens) {
  if (!screens.output.statusFigures) return;
  const StatusFigures figures = *screens.output.statusFigures;
  DrawStatusRows(screens, figures);
}
