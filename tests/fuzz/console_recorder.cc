// The recording console module (console_recorder.h).
#include "tests/fuzz/console_recorder.h"

#include "platform/console_backend.h"

namespace {

// Draw overwrites this in place, so the pointer the target fetches once keeps showing the latest
// frame.
ConsoleRecord record;

bool Open(FILE*, FILE*, const char32_t*) { return true; }
void Draw(const ConsoleFrame& frame) {
  // Copied, so the cells outlast the call; 2 rows of 3 columns give 6.
  record.cells.assign(frame.cells, frame.cells + frame.rows * frame.columns);
  record.rows = frame.rows;
  record.columns = frame.columns;
  record.cursorRow = frame.cursorRow;
  record.cursorColumn = frame.cursorColumn;
  record.cursorVisible = frame.cursorVisible;
  ++record.frames;
}
void Close(bool) {}
void Suspend() {}
void Resume() {}
ConsoleInput Read() { return {}; }
void Resize(int, int) {}

// Filled by position: Suspend and Resume share a signature, so swapping them would still compile.
const ConsoleBackend backend{
    kConsoleBackendVersion, sizeof(ConsoleBackend), Open, Draw, Close, Suspend, Resume, Read, Resize};

}  // namespace

extern "C" const ConsoleBackend* DoorKitConsoleBackend() { return &backend; }
// The name must match kConsoleRecordEntry, or dlsym finds nothing.
extern "C" ConsoleRecord* QuotarConsoleRecord() { return &record; }
