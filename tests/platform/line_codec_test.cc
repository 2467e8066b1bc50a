#include "platform/line_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line_charset.h"
#include "platform/line_telnet.h"
#include "platform/telnet.h"

namespace {

// Fed whole, then byte by byte: what each split gives.
struct Fed {
  std::string data;
  std::string reply;
};
Fed FeedWhole(LineCodec& codec, const std::string& bytes) {
  Fed fed;
  fed.data = std::string(codec.Decode(bytes, fed.reply));
  return fed;
}
Fed FeedByteByByte(LineCodec& codec, const std::string& bytes) {
  Fed fed;
  for (char c : bytes) fed.data += codec.Decode(std::string(1, c), fed.reply);
  return fed;
}

}  // namespace

// The telnet layer of a line whose other end may or may not speak it: the same bytes in any
// split give the same data and the same replies, a byte 255 at a read's end held (and counted
// as held, for the room the line leaves) until the next byte says what it starts.
TEST(TelnetCodec, AnySplitGivesTheSameDataAndReplies) {
  const std::string offers = TelnetDecoder().Open();
  struct Case {
    const char* what;
    LineTelnet mode;
    std::string received;
    std::string data;
    std::string reply;
  } cases[] = {
      {"never spoken: every 255 is data, the last one held", LineTelnet::WhenSpoken,
       "a\xFF"
       "b\xFF\xFF",
       "a\xFF"
       "b\xFF",
       ""},
      {"spoken after data", LineTelnet::WhenSpoken, "hi\xFF\xFB\x1Fyo\xFF\xFFz", "hiyo\xFFz", offers + "\xFF\xFE\x1F"},
      {"spoken from the start", LineTelnet::First, "\xFF\xFD\x18q\r\n", "q\r", "\xFF\xFC\x18"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TelnetCodec whole(c.mode), split(c.mode);
    if (c.mode == LineTelnet::First) {
      EXPECT_EQ(whole.Start(), offers);
      split.Start();
    } else {
      EXPECT_EQ(whole.Start(), "");
    }
    Fed a = FeedWhole(whole, c.received), b = FeedByteByByte(split, c.received);
    EXPECT_EQ(a.data, c.data);
    EXPECT_EQ(a.reply, c.reply);
    EXPECT_EQ(b.data, c.data);
    EXPECT_EQ(b.reply, c.reply);
  }
  TelnetCodec codec(LineTelnet::WhenSpoken);
  std::string reply;
  EXPECT_EQ(codec.Decode("x\xFF", reply), "x");
  EXPECT_EQ(codec.Held(), 1u);
  EXPECT_EQ(codec.Decode("A", reply),
            "\xFF"
            "A");
  EXPECT_EQ(codec.Held(), 0u);
  EXPECT_EQ(codec.Encode("\xFF"), "\xFF") << "not spoken: nothing doubled";
}

namespace {

// A layer that marks what passes through it, and answers every 'q' with a '!'.
class Marker final : public LineCodec {
 public:
  explicit Marker(char mark) : mark_(mark) {}
  std::string Start() override { return std::string(1, mark_); }
  std::string_view Decode(std::string_view received, std::string& reply) override {
    decoded_.clear();
    for (char c : received) {
      if (c == 'q') reply += '!';
      else decoded_ += c;
    }
    decoded_ += mark_;
    return decoded_;
  }
  std::string_view Encode(std::string_view sent) override {
    encoded_ = std::string(sent) + mark_;
    return encoded_;
  }
  size_t Held() const override { return 1; }

 private:
  char mark_;
  std::string decoded_, encoded_;
};

}  // namespace

// What the door sends goes down from the top layer, what arrives up from the line's side; a
// layer's own bytes (its first ones, its replies) pass only the layers below it.
TEST(LineCodecStack, LayersAreCrossedInTheirOrder) {
  LineCodecStack stack;
  EXPECT_TRUE(stack.Empty());
  stack.Push(std::make_unique<Marker>('1'));  // the line's side
  stack.Push(nullptr);                        // no layer: nothing pushed
  stack.Push(std::make_unique<Marker>('2'));
  EXPECT_EQ(stack.Start(), "1" + std::string("21"));
  EXPECT_EQ(stack.Encode("x"), "x21");
  std::string reply;
  EXPECT_EQ(stack.Decode("aq", reply), "a12");
  EXPECT_EQ(reply, "!");  // the bottom layer's reply, as it is
  reply.clear();
  EXPECT_EQ(stack.Decode("b", reply), "b12");
  EXPECT_EQ(reply, "");
  EXPECT_EQ(stack.Held(), 2u);
}

// A character set is a row: CP437 is the door's own and needs no layer; each other one decodes
// what it encodes.
TEST(LineCharset, EachSetIsARowWithItsLayer) {
  struct Case {
    const char* name;
    LineCharset charset;
  } cases[] = {{"cp437", LineCharset::Cp437}, {"UTF8", LineCharset::Utf8},    {"utf-8", LineCharset::Utf8},
               {"", LineCharset::Cp437},      {"latin1", LineCharset::Cp437}, {"utf", LineCharset::Cp437}};
  for (const Case& c : cases) EXPECT_EQ(LineCharsetNamed(c.name), c.charset) << c.name;
  EXPECT_EQ(LineCharsetCodec(LineCharset::Cp437), nullptr);
  auto utf8 = LineCharsetCodec(LineCharset::Utf8);
  ASSERT_NE(utf8, nullptr);
  const std::string sent(utf8->Encode("\xC9\xAE"));
  EXPECT_EQ(sent, "\u2554\u00AB");
  std::string reply;
  EXPECT_EQ(utf8->Decode(sent, reply), "\xC9\xAE");
  EXPECT_EQ(reply, "");
}
