/*
 * Keeps one shared OutputState; a reset also drops the registered status source.
 */
#include "output/output_state.h"

#include "output/status_rows.h"

namespace {
OutputState state;
}  // namespace

OutputState& Output() { return state; }

void OutputReset() {
  state = OutputState{};
  OutputSetStatusSource(nullptr);
}
