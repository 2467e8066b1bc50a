#include "platform/monitor_protocol.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

std::string B(std::initializer_list<int> bytes) {
  std::string out;
  for (int byte : bytes) out += static_cast<char>(byte);
  return out;
}

std::string Header(int type, size_t length, int version = kMonitorVersion) {
  return B({'D', 'M', version, type, static_cast<int>(length & 0xFF), static_cast<int>(length >> 8)});
}

ScreenBuffer Pattern(uint16_t seed) {
  ScreenBuffer page;
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint16_t>((i * 7 + seed) & 0xFFFF);
  return page;
}

std::vector<MonitorMessage> Samples() {
  MonitorPage page;
  page.cells = Pattern(3);
  page.cursor = {25, 80, false};
  page.bells = 2;
  MonitorChanges changes;
  changes.runs = {{0, {0x0741}}, {1999, {0x8FDB}}, {500, {1, 2, 3}}};
  changes.cursor = {12, 1, true};
  return {MonitorHello{MonitorMode::Attach},
          page,
          changes,
          MonitorChanges{},
          MonitorInfo{2, {"1", "JANE CALLER", "", std::string(kMonitorInfoFieldBytes, 'x')}},
          MonitorRole{true},
          MonitorKey{{Key::Char, '\x1D'}},
          MonitorKey{{Key::Alt, 'q'}},
          MonitorKey{{Key::F10, 0}},
          MonitorDetach{},
          MonitorRefusal{"8 monitors are attached to node 1 already."}};
}

// Every message decodes to one that encodes to the same bytes, however the stream is cut.
TEST(MonitorProtocol, EveryMessageSurvivesTheStreamWholeByteByByteAndSplit) {
  std::string stream;
  for (const MonitorMessage& message : Samples()) {
    const std::string bytes = MonitorEncode(message);
    MonitorDecoded decoded = MonitorDecode(bytes);
    ASSERT_EQ(decoded.fault, MonitorFault::None) << message.index();
    ASSERT_EQ(decoded.used, bytes.size());
    EXPECT_EQ(MonitorEncode(*decoded.message), bytes) << message.index();
    stream += bytes;
  }
  for (size_t step : {stream.size(), size_t{1}, size_t{5}, size_t{4093}}) {
    MonitorInbox inbox;
    std::vector<MonitorMessage> got;
    for (size_t at = 0; at < stream.size(); at += step)
      ASSERT_EQ(inbox.Feed(std::string_view(stream).substr(at, step), got), MonitorFault::None);
    EXPECT_EQ(inbox.End(), MonitorFault::None);
    std::string again;
    for (const MonitorMessage& message : got) MonitorEncode(message, again);
    EXPECT_EQ(again, stream) << "step " << step;
  }
}

TEST(MonitorProtocol, HeadersAreJudgedBeforeThePayloadIsWaitedFor) {
  struct Case {
    std::string bytes;
    MonitorFault fault;
  } cases[] = {
      {"X", MonitorFault::BadMagic},
      {B({'D', 'X'}), MonitorFault::BadMagic},
      {"\x1b[2J", MonitorFault::BadMagic},             // a terminal's bytes, not a door's
      {B({'D', 'M', 2}), MonitorFault::OtherVersion},  // known from three bytes, whatever follows
      {Header(0, 0), MonitorFault::UnknownType},
      {Header(9, 0), MonitorFault::UnknownType},
      {Header(8, kMonitorRefusalBytes + 1), MonitorFault::Oversized},
      {Header(3, kMonitorMaxPayload + 1), MonitorFault::Oversized},
      {Header(2, 4005), MonitorFault::Oversized},  // a page is 4004 bytes
      {Header(6, 3), MonitorFault::Oversized},
      {Header(7, 1), MonitorFault::Oversized},
      {Header(4, 65535), MonitorFault::Oversized},
  };
  for (const Case& c : cases) {
    MonitorDecoded decoded = MonitorDecode(c.bytes);
    EXPECT_EQ(decoded.fault, c.fault) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decoded.used, 0u);
  }
  EXPECT_EQ(MonitorDecode(B({'D', 'M', 9})).version, 9);
  // Short of a header but right so far: more is needed, no fault.
  EXPECT_EQ(MonitorDecode(B({'D', 'M', kMonitorVersion, 6})).fault, MonitorFault::None);
  EXPECT_EQ(MonitorDecode(Header(2, 4004)).used, 0u);
}

std::string WithPayload(int type, const std::string& payload) { return Header(type, payload.size()) + payload; }

std::string Cells(int count) { return std::string(static_cast<size_t>(count) * 2, 'a'); }

TEST(MonitorProtocol, PayloadsOfTheWrongShapeAreMalformed) {
  const std::string cursor = B({1, 1, 1, 0});
  const std::string bad[] = {
      WithPayload(1, B({3})),                                           // no such mode
      WithPayload(2, B({0, 1, 1, 0}) + Cells(2000)),                    // row 0
      WithPayload(2, B({26, 1, 1, 0}) + Cells(2000)),                   // row 26
      WithPayload(2, B({1, 81, 1, 0}) + Cells(2000)),                   // column 81
      WithPayload(2, B({1, 1, 2, 0}) + Cells(2000)),                    // visible neither 0 nor 1
      WithPayload(2, cursor + Cells(1999)),                             // a page short of a cell
      WithPayload(3, cursor + B({1, 0, 0xCF, 7, 2, 0}) + Cells(2)),     // run 1999 + 2 passes the page
      WithPayload(3, cursor + B({1, 0, 0xD0, 7, 1, 0}) + Cells(1)),     // starts at 2000
      WithPayload(3, cursor + B({1, 0, 5, 0, 0, 0})),                   // a run of no cells
      WithPayload(3, cursor + B({2, 0, 5, 0, 1, 0}) + Cells(1)),        // says two runs, holds one
      WithPayload(3, cursor + B({0xFF, 0xFF})),                         // a count no payload can hold
      WithPayload(3, cursor + B({1, 0, 5, 0, 1, 0}) + Cells(1) + "x"),  // a byte left over
      WithPayload(3, cursor + B({1, 0, 5, 0, 3, 0}) + Cells(2)),        // cells cut short
      WithPayload(4, B({0, 17}) + std::string(17, '\0')),               // more fields than allowed
      WithPayload(4, B({0, 1, 121}) + std::string(121, 'x')),           // a field too long
      WithPayload(4, B({0, 2, 1, 'a'})),                                // the second field missing
      WithPayload(5, B({2})),
      WithPayload(6, B({static_cast<int>(Key::Alt) + 1, 0})),  // no such key
      WithPayload(6, B({static_cast<int>(Key::Enter), 'x'})),  // keys keep the keyboard's shapes
      WithPayload(6, B({static_cast<int>(Key::Alt), 'X'})),
      WithPayload(6, B({static_cast<int>(Key::F5), 1})),
      WithPayload(6, B({static_cast<int>(Key::Char)})),
      WithPayload(8, "no more\x1b[2J"),  // a refusal is printed: no control byte in it
      WithPayload(8, "caf\xc3\xa9"),
  };
  for (const std::string& bytes : bad) {
    MonitorDecoded decoded = MonitorDecode(bytes);
    EXPECT_EQ(decoded.fault, MonitorFault::Malformed) << testing::PrintToString(bytes);
    EXPECT_FALSE(decoded.message);
  }
}

TEST(MonitorProtocol, TheInboxStopsAtTheFirstFaultAndTellsATruncatedEnd) {
  const std::string key = MonitorEncode(MonitorKey{{Key::Up, 0}});
  MonitorInbox inbox;
  std::vector<MonitorMessage> got;
  EXPECT_EQ(inbox.Feed(key + B({'D', 'M', 7}) + key, got), MonitorFault::OtherVersion);
  EXPECT_EQ(got.size(), 1u);  // what came whole before the fault was taken, nothing after
  EXPECT_EQ(inbox.faultVersion(), 7);
  EXPECT_EQ(inbox.Feed(key, got), MonitorFault::OtherVersion);
  EXPECT_EQ(got.size(), 1u);

  MonitorInbox cut;
  got.clear();
  EXPECT_EQ(cut.Feed(key + key.substr(0, 7), got), MonitorFault::None);
  EXPECT_EQ(got.size(), 1u);
  EXPECT_EQ(cut.End(), MonitorFault::Truncated);
}

// What the door sends is always something its peers accept, whatever the fields hold.
TEST(MonitorProtocol, InfoBeyondTheLimitsIsCutToThemWhenEncoded) {
  MonitorInfo info{1, std::vector<std::string>(kMonitorInfoFields + 4, std::string(300, 'n'))};
  MonitorDecoded decoded = MonitorDecode(MonitorEncode(info));
  ASSERT_EQ(decoded.fault, MonitorFault::None);
  const auto& fields = std::get<MonitorInfo>(*decoded.message).fields;
  ASSERT_EQ(fields.size(), kMonitorInfoFields);
  EXPECT_EQ(fields[0], std::string(kMonitorInfoFieldBytes, 'n'));

  // A refusal keeps what the reader takes: printable ASCII within its limit.
  decoded = MonitorDecode(MonitorEncode(MonitorRefusal{"full\r\n\x1b[2J" + std::string(300, 'n')}));
  ASSERT_EQ(decoded.fault, MonitorFault::None);
  EXPECT_EQ(std::get<MonitorRefusal>(*decoded.message).text, "full[2J" + std::string(kMonitorRefusalBytes - 7, 'n'));
}

TEST(MonitorProtocol, ChangesCarryExactlyWhatDiffersAndRebuildThePage) {
  const ScreenBuffer before = Pattern(0);
  struct Case {
    std::vector<int> changed;
    size_t runs;
  } cases[] = {
      {{}, 0},
      {{0}, 1},
      {{1999}, 1},
      {{10, 13}, 1},  // a gap of two cells goes inside the run
      {{10, 14}, 2},  // three do not
      {{0, 1, 2, 1998, 1999}, 2},
  };
  for (const Case& c : cases) {
    ScreenBuffer after = before;
    for (int i : c.changed) after[i] = static_cast<uint16_t>(after[i] ^ 0x8000);
    MonitorChanges changes;
    EXPECT_EQ(MonitorDiff(before, after, changes), !c.changed.empty());
    EXPECT_EQ(changes.runs.size(), c.runs) << testing::PrintToString(c.changed);
    ScreenBuffer rebuilt = before;
    MonitorApply(changes, rebuilt);
    EXPECT_EQ(rebuilt, after);
  }
  // The worst case for runs (every fourth cell) still fits one message, and decodes.
  ScreenBuffer sparse = before;
  for (size_t i = 0; i < sparse.size(); i += 4) sparse[i] ^= 1;
  MonitorChanges changes;
  MonitorDiff(before, sparse, changes);
  MonitorDecoded decoded = MonitorDecode(MonitorEncode(changes));
  ASSERT_EQ(decoded.fault, MonitorFault::None);
  ScreenBuffer rebuilt = before;
  MonitorApply(std::get<MonitorChanges>(*decoded.message), rebuilt);
  EXPECT_EQ(rebuilt, sparse);
}

}  // namespace
