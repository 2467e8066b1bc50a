#include "wall_visit.h"

#include <string>

#include "interact/get_input.h"
#include "interact/menu_key.h"
#include "interact/press_enter.h"
#include "interact/show_file.h"
#include "output/display_text.h"
#include "output/screen_control.h"
#include "platform/clock.h"
#include "runtime/carrier_watch.h"
#include "wall.h"

namespace {

constexpr int16_t kCyan = 11, kGrey = 7, kWhite = 15, kYellow = 14;
constexpr char kWallArtFile[] = "WALL.ANS";
// A name, ": " and the longest text fit the 80 columns.
constexpr size_t kNameShown = 80 - 2 - kWallTextMax;

// What callers wrote is shown as written: literal, so their carets and bars are no colours.
void ShowWall(Door& door) {
  DisplayText(door, "^The Wall^: what the last callers wrote", TextStyle{.foreground = kWhite},
              Placement{.newLineAfter = true});
  NewLines(door, 1);
  const std::vector<WallLine> last = LastOf(ReadWall(), kWallShown);
  if (last.empty()) DisplayText(door, "Nobody has written on the wall yet.", {}, Placement{.newLineAfter = true});
  for (const WallLine& line : last) {
    DisplayText(door, line.name.substr(0, kNameShown), TextStyle{.foreground = kCyan, .literal = true});
    DisplayText(door, ": ", TextStyle{.foreground = kGrey});
    DisplayText(door, line.text, TextStyle{.foreground = kGrey, .literal = true}, Placement{.newLineAfter = true});
  }
  NewLines(door, 1);
}

// One key of A (add) or Q (quit); Enter is Q.
bool WantsToAdd(Door& door) {
  const char choice =
      MenuKey(door, MenuKeyRequest{.keys = "AQ\r", .prompt = "[A]dd a line or [Q]uit? ", .foreground = kYellow});
  return choice == 'A';
}

void AddLine(Door& door, int64_t lockWaitMs) {
  const std::string text = WallText(GetInput(
      door, InputRequest{.maxLength = kWallTextMax, .foreground = kWhite, .prompt = "Your line: ", .echo = true}));
  NewLines(door, 1);
  if (text.empty()) {
    DisplayText(door, "Nothing written.", {}, Placement{.newLineAfter = true});
    return;
  }
  CarrierWatchPoll(door);
  switch (AddToWall(WallLine{ClockDateText(), door.session.caller.userName, text}, lockWaitMs)) {
    case AddOutcome::Added:
      DisplayText(door, "Your line is on the wall.", TextStyle{.foreground = kCyan}, Placement{.newLineAfter = true});
      break;
    case AddOutcome::Busy:
      DisplayText(door, "The wall is busy; try again in a moment.", TextStyle{.foreground = kYellow},
                  Placement{.newLineAfter = true});
      break;
    case AddOutcome::Interrupted:
      // The board hung up or ended the door during the wait: the carrier watch ends it.
      CarrierWatchPoll(door);
      ShutDown(door, Farewell::No);
  }
}

}  // namespace

void WallVisit(Door& door, int64_t lockWaitMs) {
  ClearScreen(door, 0);
  // The board's own art above the wall, when the sysop put one in the door's folder.
  if (ShowFile(door, kWallArtFile) == ShowFileEnd::Shown) NewLines(door, 1);
  ShowWall(door);
  if (WantsToAdd(door)) AddLine(door, lockWaitMs);
  PressEnter(door);
  ClearScreen(door, 0);
}
