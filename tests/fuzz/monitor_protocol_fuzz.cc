// The monitor's messages as a hostile peer sends them (either end reads the other's this way):
// - one decode at the front: it never reads past the bytes, and a message it accepts encodes
//   back to exactly the bytes it took (no two spellings of one message, nothing ignored);
// - the inbox fed whole and cut into pieces: the same messages and the same fault every way;
// - each decoded change applied to a page stays within it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/monitor_protocol.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

void Seed(const std::string& name, const std::string& bytes) {
  const char* dir = std::getenv("DOOR_FUZZ_SEEDS");
  if (dir == nullptr || *dir == '\0') return;
  std::filesystem::create_directories(dir);
  std::ofstream out(std::string(dir) + "/seed-" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void WriteSeeds() {
  MonitorPage page;
  for (size_t i = 0; i < page.cells.size(); ++i) page.cells[i] = static_cast<uint16_t>(0x0720 + i % 95);
  MonitorChanges changes;
  changes.runs = {{0, {0x0741, 0x0742}}, {1999, {0x8FDB}}};
  std::string attach = MonitorEncode(MonitorHello{MonitorMode::Attach});
  attach += MonitorEncode(MonitorKey{{Key::Char, 'a'}});
  attach += MonitorEncode(MonitorKey{{Key::Alt, 'c'}});
  attach += MonitorEncode(MonitorDetach{});
  Seed("attach", attach);
  Seed("page", MonitorEncode(page) + MonitorEncode(changes));
  Seed("info",
       MonitorEncode(MonitorInfo{1, {"7", "JANE CALLER", "45 min", "3 min"}}) + MonitorEncode(MonitorRole{true}));
}

struct Fed {
  std::string messages;  // the messages taken, encoded again
  MonitorFault fault = MonitorFault::None;
};

Fed FeedInPieces(std::string_view input, size_t step) {
  MonitorInbox inbox;
  std::vector<MonitorMessage> got;
  Fed fed;
  for (size_t at = 0; at < input.size(); at += step) fed.fault = inbox.Feed(input.substr(at, step), got);
  fed.fault = inbox.End();
  for (const MonitorMessage& message : got) MonitorEncode(message, fed.messages);
  return fed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool seeded = (WriteSeeds(), true);
  (void)seeded;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const MonitorDecoded front = MonitorDecode(input);
  Check(front.used <= input.size());
  Check(front.message.has_value() == (front.used > 0));
  if (front.message) Check(MonitorEncode(*front.message) == input.substr(0, front.used));
  if (front.fault != MonitorFault::None) Check(!front.message);

  const Fed whole = FeedInPieces(input, input.size() + 1);
  Check(input.substr(0, whole.messages.size()) == whole.messages);  // a prefix of the input, as it was
  for (size_t step : {size_t{1}, size_t{3}, size_t{7}}) {
    const Fed pieces = FeedInPieces(input, step);
    Check(pieces.messages == whole.messages && pieces.fault == whole.fault);
  }

  MonitorInbox inbox;
  std::vector<MonitorMessage> got;
  inbox.Feed(input, got);
  ScreenBuffer page{};
  for (const MonitorMessage& message : got)
    if (const auto* changes = std::get_if<MonitorChanges>(&message)) MonitorApply(*changes, page);
  return 0;
}
