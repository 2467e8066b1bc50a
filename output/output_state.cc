#include "output/output_state.h"

#include "platform/console.h"

namespace {
OutputState state;
}  // namespace

OutputState& Output() { return state; }

void OutputReset() {
  state = OutputState{};
  ConsoleShowPage(true);
}

void OutputSetScreenOn(bool on) {
  state.screenOn = on;
  ConsoleShowPage(on);
}
