#include "output/output_state.h"

#include "output/status_rows.h"
#include "platform/console.h"

namespace {
OutputState state;
}  // namespace

OutputState& Output() { return state; }

void OutputReset() {
  state = OutputState{};
  OutputSetStatusSource(nullptr);
  ConsoleShowPage(true);
}

void OutputSetScreenOn(bool on) {
  state.screenOn = on;
  ConsoleShowPage(on);
}
