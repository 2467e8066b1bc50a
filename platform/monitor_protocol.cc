/*
 * Turns monitor messages into framed bytes and back, and works out the screen differences they
 * carry. MonitorEncode writes a header with a blank length, lets the Payload visitor append the
 * body, then fills the length in. In the other direction MonitorInbox gathers stream bytes and
 * calls MonitorDecode until no whole message is left; that checks the header against kRules and
 * gives the body to ParsePayload, which reads it through a Reader. Payload and ParsePayload spell
 * out the same layouts field for field, so a change to one needs its counterpart in the other.
 */
#include "platform/monitor_protocol.h"

#include <algorithm>

namespace {

constexpr uint8_t kMagic0 = 'D';
constexpr uint8_t kMagic1 = 'M';
constexpr int kCells = kScreenRows * kScreenColumns;
constexpr size_t kCursorBytes = 4;  // row, column, visible, bells
constexpr size_t kPageBytes = kCursorBytes + kCells * 2;
// A new run costs its 4-byte header, two cells' worth: a gap of up to this many unchanged cells
// is cheaper sent inside the run.
constexpr int kRunGap = 2;

// The longest payload each type may announce. MonitorDecode applies it to the header alone, which
// bounds what the inbox ever waits for; the exact shape is left to ParsePayload.
struct TypeRule {
  MonitorType type;
  size_t maxLength;
};
constexpr TypeRule kRules[] = {
    {MonitorType::Hello, 1},
    {MonitorType::Page, kPageBytes},
    {MonitorType::Changes, kMonitorMaxPayload},
    {MonitorType::Info, 2 + kMonitorInfoFields*(1 + kMonitorInfoFieldBytes)},
    {MonitorType::Role, 1},
    {MonitorType::Key, 2},
    {MonitorType::Detach, 0},
    {MonitorType::Refusal, kMonitorRefusalBytes},
};
static_assert(kPageBytes <= kMonitorMaxPayload);
// 2 + 16 * 121 = 1938 bytes for the fullest info record.
static_assert(2 + kMonitorInfoFields * (1 + kMonitorInfoFieldBytes) <= kMonitorMaxPayload);

const TypeRule* RuleOf(uint8_t type) {
  for (const TypeRule& rule : kRules)
    if (static_cast<uint8_t>(rule.type) == type) return &rule;
  return nullptr;
}

// Low byte first, whatever the host's byte order: 258 is written as 2, 1.
void Put16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

void PutCursor(std::string& out, const MonitorCursor& cursor, uint8_t bells) {
  out += static_cast<char>(cursor.row);
  out += static_cast<char>(cursor.column);
  out += static_cast<char>(cursor.visible ? 1 : 0);
  out += static_cast<char>(bells);
}

void PutCell(std::string& out, uint16_t cell) {
  out += static_cast<char>(cell & 0xFF);  // character
  out += static_cast<char>(cell >> 8);    // attribute
}

// One overload per alternative of MonitorMessage; std::visit does not compile when one is missing.
// Each appends its payload only, as the header is already in out.
struct Payload {
  void operator()(const MonitorHello& m) { out += static_cast<char>(m.mode); }
  void operator()(const MonitorPage& m) {
    PutCursor(out, m.cursor, m.bells);
    for (uint16_t cell : m.cells) PutCell(out, cell);
  }
  void operator()(const MonitorChanges& m) {
    PutCursor(out, m.cursor, m.bells);
    Put16(out, static_cast<uint16_t>(m.runs.size()));
    for (const MonitorRun& run : m.runs) {
      Put16(out, run.start);
      Put16(out, static_cast<uint16_t>(run.cells.size()));
      for (uint16_t cell : run.cells) PutCell(out, cell);
    }
  }
  void operator()(const MonitorInfo& m) {
    out += static_cast<char>(m.monitors);
    // Surplus fields and bytes are cut off without notice, because the reader refuses the whole
    // message for a single one too many. The cut also keeps each length within its one byte.
    const size_t count = std::min(m.fields.size(), kMonitorInfoFields);
    out += static_cast<char>(count);
    for (size_t i = 0; i < count; ++i) {
      std::string_view field = m.fields[i];
      field = field.substr(0, kMonitorInfoFieldBytes);
      out += static_cast<char>(field.size());
      out += field;
    }
  }
  void operator()(const MonitorRole& m) { out += static_cast<char>(m.steering ? 1 : 0); }
  void operator()(const MonitorKey& m) {
    out += static_cast<char>(m.key.key);
    out += m.key.ch;
  }
  void operator()(const MonitorDetach&) {}
  void operator()(const MonitorRefusal& m) {
    // Only what the reader takes: printable ASCII, within the limit.
    size_t taken = 0;
    // The limit counts the characters kept, not those looked at, so skipped control bytes take no
    // room from the text after them.
    for (char c : m.text) {
      if (taken == kMonitorRefusalBytes) break;
      if (c >= 0x20 && c <= 0x7E) {
        out += c;
        ++taken;
      }
    }
  }
  std::string& out;
};

// Indexed by the variant's index(), so it must list the types in the order of MonitorMessage. The
// assertion below catches a missing entry but not two that are swapped.
constexpr MonitorType kTypeOfIndex[] = {MonitorType::Hello,  MonitorType::Page,   MonitorType::Changes,
                                        MonitorType::Info,   MonitorType::Role,   MonitorType::Key,
                                        MonitorType::Detach, MonitorType::Refusal};
static_assert(std::size(kTypeOfIndex) == std::variant_size_v<MonitorMessage>);

// Reads a payload front to back; any read past its end or a value out of range marks it bad.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  // Past the end it returns 0 and carries on, which lets callers read a whole layout without
  // testing each byte, provided they ask Bad() or Good() before using the result.
  uint8_t U8() {
    if (at_ >= bytes_.size()) {
      bad_ = true;
      return 0;
    }
    return static_cast<uint8_t>(bytes_[at_++]);
  }
  uint16_t U16() {
    // The low byte is read in its own statement, since the operands of | have no set order and two
    // calls in one expression could swap the bytes.
    uint16_t low = U8();
    return static_cast<uint16_t>(low | (U8() << 8));
  }
  std::string_view Bytes(size_t count) {
    // at_ never passes the end, so the subtraction cannot wrap, while at_ + count compared with
    // the size would need its own care.
    if (bytes_.size() - at_ < count) {
      bad_ = true;
      // Moving to the end makes later reads fail as well, so nothing is read from the middle of a
      // broken field.
      at_ = bytes_.size();
      return {};
    }
    std::string_view piece = bytes_.substr(at_, count);
    at_ += count;
    return piece;
  }
  uint16_t Cell() {
    uint16_t ch = U8();
    return static_cast<uint16_t>(ch | (U8() << 8));
  }
  // Once bad, a reader stays bad: a later check that holds does not clear it.
  void Require(bool ok) { bad_ = bad_ || !ok; }
  bool Bad() const { return bad_; }
  bool Good() const { return !bad_ && at_ == bytes_.size(); }  // all of it, and nothing more
  size_t Left() const { return bytes_.size() - at_; }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
  bool bad_ = false;
};

MonitorCursor ReadCursor(Reader& in, uint8_t& bells) {
  MonitorCursor cursor;
  cursor.row = in.U8();
  cursor.column = in.U8();
  uint8_t visible = in.U8();
  bells = in.U8();
  // Rows and columns count from 1, so the zeros that U8 returns past the end are refused here too.
  in.Require(cursor.row >= 1 && cursor.row <= kScreenRows && cursor.column >= 1 && cursor.column <= kScreenColumns &&
             visible <= 1);
  cursor.visible = visible == 1;
  return cursor;
}

// A key as the keyboard makes it: the door's hot keys and line editor rely on these shapes.
bool KeyShapeValid(const KeyEvent& key) {
  switch (key.key) {
    case Key::Char: return true;
    case Key::Enter: return key.ch == '\r';
    case Key::Backspace: return key.ch == 8;
    case Key::Esc: return key.ch == 27;
    case Key::Alt: return key.ch >= 'a' && key.ch <= 'z';
    default: return key.ch == 0;
  }
}

// Builds the message first and judges it last: values out of range may sit in message for a while,
// but Good() at the end discards it unless every check held and the payload was used to its last
// byte.
std::optional<MonitorMessage> ParsePayload(MonitorType type, std::string_view payload) {
  Reader in(payload);
  MonitorMessage message;
  switch (type) {
    case MonitorType::Hello: {
      uint8_t mode = in.U8();
      in.Require(mode <= static_cast<uint8_t>(MonitorMode::Attach));
      message = MonitorHello{static_cast<MonitorMode>(mode)};
      break;
    }
    case MonitorType::Page: {
      MonitorPage page;
      page.cursor = ReadCursor(in, page.bells);
      for (uint16_t& cell : page.cells) cell = in.Cell();
      message = std::move(page);
      break;
    }
    case MonitorType::Changes: {
      MonitorChanges changes;
      changes.cursor = ReadCursor(in, changes.bells);
      const uint16_t runs = in.U16();
      // Each run takes at least 6 bytes: a count that the payload cannot hold is refused before
      // anything is reserved for it.
      in.Require(runs <= in.Left() / 6);
      for (uint16_t r = 0; r < runs && !in.Bad(); ++r) {
        MonitorRun run;
        run.start = in.U16();
        const uint16_t count = in.U16();
        // The order matters: start is tested first so that kCells - run.start stays positive, and
        // count is held to the bytes left before reserve uses it. A run starting at the last cell
        // may hold one cell only. MonitorApply relies on this, as it copies without checks of its
        // own.
        in.Require(count >= 1 && run.start < kCells && count <= kCells - run.start && count <= in.Left() / 2);
        if (in.Bad()) break;
        run.cells.reserve(count);
        for (uint16_t i = 0; i < count; ++i) run.cells.push_back(in.Cell());
        changes.runs.push_back(std::move(run));
      }
      in.Require(changes.runs.size() == runs);
      message = std::move(changes);
      break;
    }
    case MonitorType::Info: {
      MonitorInfo info;
      info.monitors = in.U8();
      const uint8_t count = in.U8();
      in.Require(count <= kMonitorInfoFields);
      for (uint8_t i = 0; i < count && !in.Bad(); ++i) {
        const uint8_t length = in.U8();
        in.Require(length <= kMonitorInfoFieldBytes);
        // Bytes returns a view into the payload; the field is a string of its own, so it outlives
        // the receive buffer.
        info.fields.emplace_back(in.Bytes(length));
      }
      in.Require(info.fields.size() == count);
      message = std::move(info);
      break;
    }
    case MonitorType::Role: {
      uint8_t steering = in.U8();
      in.Require(steering <= 1);
      message = MonitorRole{steering == 1};
      break;
    }
    case MonitorType::Key: {
      uint8_t key = in.U8();
      KeyEvent event{static_cast<Key>(key), static_cast<char>(in.U8())};
      // Key::Alt is the upper bound, so a key code of higher value is refused until this test is
      // changed with it.
      in.Require(key <= static_cast<uint8_t>(Key::Alt) && KeyShapeValid(event));
      message = MonitorKey{event};
      break;
    }
    case MonitorType::Detach: message = MonitorDetach{}; break;
    case MonitorType::Refusal: {
      // Printed on the sysop's terminal: a control byte would be a door steering that terminal.
      std::string_view text = in.Bytes(payload.size());
      in.Require(std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }));
      message = MonitorRefusal{std::string(text)};
      break;
    }
  }
  if (!in.Good()) return std::nullopt;
  return message;
}

}  // namespace

// A List Hello comes out as 'D', 'M', 1, 1, 1, 0, 1: version, type, a length of 1 in two bytes,
// and the mode. The payload's size is not checked against kRules, so whoever fills a
// MonitorChanges by other means than MonitorDiff must keep it within kMonitorMaxPayload.
void MonitorEncode(const MonitorMessage& message, std::string& out) {
  // out may already hold queued messages, so the length is measured and patched from here and not
  // from the front.
  const size_t start = out.size();
  out += static_cast<char>(kMagic0);
  out += static_cast<char>(kMagic1);
  out += static_cast<char>(kMonitorVersion);
  out += static_cast<char>(kTypeOfIndex[message.index()]);
  Put16(out, 0);
  std::visit(Payload{out}, message);
  const size_t length = out.size() - start - kMonitorHeaderBytes;
  out[start + 4] = static_cast<char>(length & 0xFF);
  out[start + 5] = static_cast<char>(length >> 8);
}

std::string MonitorEncode(const MonitorMessage& message) {
  std::string out;
  MonitorEncode(message, out);
  return out;
}

// Fills the runs only; cursor and bells stay as the caller set them, and may be worth sending even
// when this returns false.
bool MonitorDiff(const ScreenBuffer& before, const ScreenBuffer& after, MonitorChanges& changes) {
  changes.runs.clear();
  int i = 0;
  while (i < kCells) {
    if (before[i] == after[i]) {
      ++i;
      continue;
    }
    const int start = i;
    int end = i + 1;  // one past the last changed cell of the run
    // The window moves along with end. With cells 10 and 13 changed, the search from 11 reaches 13
    // and gives one run of four cells; had 14 changed in place of 13, it would start a run of its
    // own.
    for (int j = end; j < kCells && j <= end + kRunGap; ++j)
      if (before[j] != after[j]) end = j + 1;
    MonitorRun run;
    run.start = static_cast<uint16_t>(start);
    run.cells.assign(after.begin() + start, after.begin() + end);
    changes.runs.push_back(std::move(run));
    // Runs end up at least three unchanged cells apart, and those 6 bytes outweigh the next 4-byte
    // header. So the changes encode to at most 6 bytes more than a whole page.
    i = end;
  }
  return !changes.runs.empty();
}

void MonitorApply(const MonitorChanges& changes, ScreenBuffer& page) {
  // Runs are copied in order, so where two overlap the later one wins.
  for (const MonitorRun& run : changes.runs) std::copy(run.cells.begin(), run.cells.end(), page.begin() + run.start);
}

const char* MonitorFaultText(MonitorFault fault) {
  switch (fault) {
    case MonitorFault::None: return "no fault";
    case MonitorFault::BadMagic: return "bytes that are no monitor message";
    case MonitorFault::OtherVersion: return "a message of another version";
    case MonitorFault::UnknownType: return "a message of unknown type";
    case MonitorFault::Oversized: return "an oversized message";
    case MonitorFault::Malformed: return "a malformed message";
    case MonitorFault::Truncated: return "a truncated message";
    case MonitorFault::Unexpected: return "a message out of place";
  }
  // Reached only by a value outside the enum. With no default above, a compiler can warn when a
  // new fault lacks its text.
  return "a fault";
}

// Three outcomes: a fault, a message with used at 6 or more, or neither, which asks for more
// bytes. Since the header alone makes used non-zero, 0 is free to mean "not yet", even for a
// Detach with no payload.
MonitorDecoded MonitorDecode(std::string_view bytes) {
  MonitorDecoded decoded;
  // The magic and the version are judged as soon as they arrive, before anything waits on a
  // length that a peer of another version may mean differently.
  if ((bytes.size() >= 1 && static_cast<uint8_t>(bytes[0]) != kMagic0) ||
      (bytes.size() >= 2 && static_cast<uint8_t>(bytes[1]) != kMagic1)) {
    decoded.fault = MonitorFault::BadMagic;
    return decoded;
  }
  if (bytes.size() >= 3 && static_cast<uint8_t>(bytes[2]) != kMonitorVersion) {
    decoded.fault = MonitorFault::OtherVersion;
    decoded.version = static_cast<uint8_t>(bytes[2]);
    return decoded;
  }
  if (bytes.size() < kMonitorHeaderBytes) return decoded;
  const TypeRule* rule = RuleOf(static_cast<uint8_t>(bytes[3]));
  if (!rule) {
    decoded.fault = MonitorFault::UnknownType;
    return decoded;
  }
  const size_t length = static_cast<uint8_t>(bytes[4]) | (static_cast<size_t>(static_cast<uint8_t>(bytes[5])) << 8);
  // Judged before the payload is waited for, so a peer cannot make this end store more than the
  // type allows.
  if (length > rule->maxLength) {
    decoded.fault = MonitorFault::Oversized;
    return decoded;
  }
  if (bytes.size() < kMonitorHeaderBytes + length) return decoded;
  decoded.message = ParsePayload(rule->type, bytes.substr(kMonitorHeaderBytes, length));
  if (!decoded.message) {
    decoded.fault = MonitorFault::Malformed;
    return decoded;
  }
  decoded.used = kMonitorHeaderBytes + length;
  return decoded;
}

MonitorFault MonitorInbox::Feed(std::string_view received, std::vector<MonitorMessage>& out) {
  // After a fault the place where the next message starts is unknown, so nothing further is
  // decoded.
  if (fault_ != MonitorFault::None) return fault_;
  pending_.append(received);
  size_t at = 0;
  for (;;) {
    // Decoding steps along pending_ by at, and the used bytes are erased once after the loop. If
    // 10 bytes hold a 7-byte Hello and 3 more, out gains one message and 3 bytes wait for the next
    // Feed.
    MonitorDecoded decoded = MonitorDecode(std::string_view(pending_).substr(at));
    if (decoded.fault != MonitorFault::None) {
      fault_ = decoded.fault;
      version_ = decoded.version;
      pending_.clear();
      return fault_;
    }
    if (decoded.used == 0) break;
    out.push_back(std::move(*decoded.message));
    at += decoded.used;
  }
  pending_.erase(0, at);
  return fault_;
}

MonitorFault MonitorInbox::End() {
  // Leftover bytes are the start of a message that can no longer be completed. An earlier fault is
  // kept, as it says more about the cause.
  if (fault_ == MonitorFault::None && !pending_.empty()) fault_ = MonitorFault::Truncated;
  pending_.clear();
  return fault_;
}
