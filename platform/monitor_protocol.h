#pragma once
// The messages between a running door and a sysop's monitor, over a Unix-domain stream socket.
// Pure: no I/O, no globals. Every message is a 6-byte header and a payload:
//   'D' 'M'   magic, the same in every version, so a peer of another version is recognised
//   version   kMonitorVersion; a header of another version is reported as such, never parsed
//   type      MonitorType
//   length    payload bytes, 16 bits little-endian, at most the type's own limit
// Both ends read what the other sends as untrusted input: a header is judged before its payload
// is waited for (an oversized length is refused at once), and each payload must have exactly
// the shape of its type. A fault ends the connection; nothing partial is ever applied.
//
// The conversation: on connect the door sends Hello; the monitor sends Hello with what it wants
// (List: the door answers with Info and closes; Attach: Role, Info and a whole Page follow, then
// Changes after every flush of the door's screen and Info whenever it changes). An attached
// monitor sends Key messages (taken by the door only from the steering monitor) and Detach. A
// door that cannot take one more monitor answers its Attach with Refusal, a line for the sysop,
// and closes.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/keyboard.h"
#include "platform/screen.h"

constexpr uint8_t kMonitorVersion = 1;
constexpr size_t kMonitorHeaderBytes = 6;
constexpr size_t kMonitorInfoFields = 16;       // fields of an info record, at most
constexpr size_t kMonitorInfoFieldBytes = 120;  // bytes of one field, at most
constexpr size_t kMonitorMaxPayload = 8192;     // no type allows more
constexpr size_t kMonitorRefusalBytes = 160;    // a refusal's line, printable ASCII only

enum class MonitorType : uint8_t {
  Hello = 1,
  Page = 2,
  Changes = 3,
  Info = 4,
  Role = 5,
  Key = 6,
  Detach = 7,
  Refusal = 8
};
enum class MonitorMode : uint8_t { Door = 0, List = 1, Attach = 2 };  // Door: the door's own Hello

struct MonitorCursor {
  uint8_t row = 1, column = 1;  // 1-based, on the page
  bool visible = true;
  bool operator==(const MonitorCursor&) const = default;
};

struct MonitorHello {
  MonitorMode mode = MonitorMode::Door;
};
struct MonitorPage {  // the whole page: cells as ScreenBuffer holds them (character low, attribute high)
  ScreenBuffer cells{};
  MonitorCursor cursor;
  uint8_t bells = 0;  // BEL bytes written since the last frame (capped), rung once
};
struct MonitorRun {
  uint16_t start = 0;           // cell index, row-major from 0
  std::vector<uint16_t> cells;  // at least one
};
struct MonitorChanges {
  std::vector<MonitorRun> runs;  // within the page; may be empty (only the cursor moved, a bell)
  MonitorCursor cursor;
  uint8_t bells = 0;
};
struct MonitorInfo {     // texts for the list of running doors; the door kit does not read them
  uint8_t monitors = 0;  // monitors attached
  std::vector<std::string> fields;
  bool operator==(const MonitorInfo&) const = default;
};
struct MonitorRole {
  bool steering = false;
};  // whether this monitor's keys steer the door
struct MonitorKey {
  KeyEvent key;
};
struct MonitorDetach {};
struct MonitorRefusal {  // why the door takes no more monitors; shown to the sysop as it is
  std::string text;
};

using MonitorMessage = std::variant<MonitorHello, MonitorPage, MonitorChanges, MonitorInfo, MonitorRole, MonitorKey,
                                    MonitorDetach, MonitorRefusal>;

// Encoding: each appends one whole message to out.
void MonitorEncode(const MonitorMessage& message, std::string& out);
std::string MonitorEncode(const MonitorMessage& message);
// The cells changed from before to after as runs in changes.runs (a gap of a cell or two is sent
// inside a run: cheaper than a new run's header). Returns false when no cell changed.
bool MonitorDiff(const ScreenBuffer& before, const ScreenBuffer& after, MonitorChanges& changes);
void MonitorApply(const MonitorChanges& changes, ScreenBuffer& page);  // runs are valid (decoded)

enum class MonitorFault {
  None,
  BadMagic,      // not this protocol at all
  OtherVersion,  // a peer of another version (MonitorDecoded::version says which)
  UnknownType,
  Oversized,   // the header announces more than its type allows
  Malformed,   // a payload of the wrong shape or out of range
  Truncated,   // the connection ended inside a message
  Unexpected,  // a well-formed message that this end never takes (a door's Page sent to the door)
};
const char* MonitorFaultText(MonitorFault fault);  // a few words for a log line or the sysop

struct MonitorDecoded {
  MonitorFault fault = MonitorFault::None;
  size_t used = 0;  // bytes of the message taken from the front; 0 with no fault: more are needed
  uint8_t version = kMonitorVersion;
  std::optional<MonitorMessage> message;
};
// Decodes the message at the front of bytes.
MonitorDecoded MonitorDecode(std::string_view bytes);

// What one end has received and not yet decoded: never more than one message's worth.
class MonitorInbox {
 public:
  // Adds received bytes and decodes every whole message in them into out. A fault is sticky:
  // after one, Feed takes nothing more.
  MonitorFault Feed(std::string_view received, std::vector<MonitorMessage>& out);
  // The peer closed: Truncated when it did so inside a message.
  MonitorFault End();
  MonitorFault fault() const { return fault_; }
  uint8_t faultVersion() const { return version_; }

 private:
  std::string pending_;
  MonitorFault fault_ = MonitorFault::None;
  uint8_t version_ = kMonitorVersion;
};
