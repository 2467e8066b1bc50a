/*
 * Feeds telnet byte streams to a decoder and compares its two outputs: the caller's data with the
 * protocol taken out, and the replies to send back. The case tables go through Check, which
 * decodes each input whole and in pieces, since a read from the line can end anywhere, even
 * between a 255 and its command. The start state matters: the same DO is a request to a fresh
 * decoder but an answer to one whose offers are out, so Opened supplies the second kind. Later
 * tests wire two decoders together until both fall silent, then cover spotting telnet in a raw
 * stream and escaping data for it.
 */
#include "platform/telnet.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

constexpr int IAC = kTelnetIac, DONT = kTelnetDont, DO = kTelnetDo, WONT = kTelnetWont, WILL = kTelnetWill,
              SB = kTelnetSb, SE = kTelnetSe, NOP = kTelnetNop, GA = kTelnetGoAhead, AYT = kTelnetAreYouThere,
              DM = kTelnetDataMark, IP = kTelnetInterrupt;
// ECHO is also a macro in <termios.h>, so including that header here, even indirectly, would break
// this declaration.
constexpr int BINARY = kTelnetOptionBinary, ECHO = kTelnetOptionEcho, SGA = kTelnetOptionSuppressGoAhead,
              TM = kTelnetOptionTimingMark, TTYPE = kTelnetOptionTerminalType, NAWS = kTelnetOptionWindowSize,
              LINEMODE = kTelnetOptionLinemode;

// Taking ints lets command codes, option numbers and characters mix in one list, and zero bytes
// are kept, which a plain string literal passed as text would end at.
std::string B(std::initializer_list<int> bytes) {
  std::string out;
  for (int byte : bytes) out += static_cast<char>(byte);
  return out;
}

struct Decoded {
  std::string data;
  std::string reply;
  bool operator==(const Decoded&) const = default;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Decoded. PrintToString escapes the unprintable bytes, which keeps a failed comparison readable.
void PrintTo(const Decoded& decoded, std::ostream* out) {
  *out << "data " << testing::PrintToString(decoded.data) << ", reply " << testing::PrintToString(decoded.reply);
}

// The decoder is taken by value, so each run starts from the caller's state and leaves it
// untouched. The cuts must ascend and lie within the input: {1, 3} on "hello" feeds "h", "el" and
// "lo". Both outputs gather over all the pieces.
Decoded FeedPieces(TelnetDecoder decoder, std::string_view input, const std::vector<size_t>& cuts) {
  Decoded decoded;
  size_t from = 0;
  for (size_t cut : cuts) {
    decoder.Feed(input.substr(from, cut - from), decoded.data, decoded.reply);
    from = cut;
  }
  decoder.Feed(input.substr(from), decoded.data, decoded.reply);
  return decoded;
}

// Decodes input whole, byte by byte, and cut in two at every position; every way must agree.
Decoded DecodeEveryWay(const TelnetDecoder& start, std::string_view input) {
  const Decoded whole = FeedPieces(start, input, {});
  std::vector<size_t> everyByte;
  // Starting at 1 and stopping before the size keeps both parts non-empty. Four bytes give cuts at
  // 1, 2 and 3; an input of one byte or none has no cut, and the check after the loop repeats the
  // whole feed.
  for (size_t at = 1; at < input.size(); ++at) {
    everyByte.push_back(at);
    EXPECT_EQ(FeedPieces(start, input, {at}), whole) << "cut at " << at;
  }
  EXPECT_EQ(FeedPieces(start, input, everyByte), whole) << "byte by byte";
  return whole;
}

// The opening offers are dropped here because only the state they leave matters: the decoder now
// waits for answers to them.
TelnetDecoder Opened() {
  TelnetDecoder decoder;
  decoder.Open();
  return decoder;
}

struct Case {
  const char* name;
  std::string input;
  std::string data;
  std::string reply;
};

void Check(const TelnetDecoder& start, const Case& c) {
  SCOPED_TRACE(c.name);
  // The parentheses around Decoded{...} are needed, as the macro would otherwise split its
  // arguments at the comma inside the braces.
  EXPECT_EQ(DecodeEveryWay(start, c.input), (Decoded{c.data, c.reply}));
}

TEST(TelnetDecoder, DataCommandsAndLineEnds) {
  // Inputs with a NUL are built with an explicit length, or they would end at it. The fold takes
  // one byte at most: in CR LF LF CR NUL NUL the first LF and the first NUL go, leaving CR LF CR
  // NUL. A command between CR and LF does not break the pair, but a data 255 does.
  const Case cases[] = {
      {"plain text", "hello", "hello", ""},
      {"IAC IAC is 255", "a" + B({IAC, IAC}) + "b" + B({IAC, IAC, IAC, IAC}),
       "a\xff"
       "b\xff\xff",
       ""},
      {"CR NUL is one CR", std::string("a\r\0b", 4), "a\rb", ""},
      {"CR LF is one CR", "a\r\nb", "a\rb", ""},
      {"a CR alone stays", "a\rb\r", "a\rb\r", ""},
      {"two Enters", std::string("\r\r\n\r\0", 5), "\r\r\r", ""},
      {"only the byte right after CR goes", std::string("\r\n\n\r\0\0", 6), std::string("\r\n\r\0", 4), ""},
      {"lone LF and NUL stay data", std::string("\n\0x", 3), std::string("\n\0x", 3), ""},
      {"CR then a 255", "\r" + B({IAC, IAC, '\n'}), "\r\xff\n", ""},
      {"commands between CR and LF", "\r" + B({IAC, NOP, IAC, DO, NAWS}) + "\n", "\r", B({IAC, WONT, NAWS})},
      {"two-byte commands stripped", B({IAC, NOP, 'a', IAC, GA, IAC, AYT, 'b', IAC, DM, IAC, IP, IAC, SE, IAC, 17}),
       "ab", ""},
  };
  for (const Case& c : cases) Check(TelnetDecoder(), c);
}

TEST(TelnetDecoder, NegotiationsAreStrippedAndRequestsAnswered) {
  // DO and DONT speak of the door's side, WILL and WONT of the caller's, and each side has its own
  // state. That is why DO ECHO is agreed while WILL ECHO is refused. A reply is due when the state
  // changes or a request is refused, so a repeated DO ECHO gets one WILL, but a repeated WILL NAWS
  // gets a DONT each time.
  const Case cases[] = {
      {"DO ECHO is agreed, never a key", "x" + B({IAC, DO, ECHO}) + "y", "xy", B({IAC, WILL, ECHO})},
      {"the door's own options", B({IAC, DO, SGA, IAC, DO, BINARY, IAC, WILL, BINARY, IAC, WILL, SGA}), "",
       B({IAC, WILL, SGA, IAC, WILL, BINARY, IAC, DO, BINARY, IAC, DO, SGA})},
      {"unsupported on the door's side", B({IAC, DO, NAWS, IAC, DO, TM, IAC, DO, LINEMODE, IAC, DO, 200}), "",
       B({IAC, WONT, NAWS, IAC, WONT, TM, IAC, WONT, LINEMODE, IAC, WONT, 200})},
      {"unsupported on the caller's side", B({IAC, WILL, NAWS, IAC, WILL, TTYPE, IAC, WILL, ECHO}), "",
       B({IAC, DONT, NAWS, IAC, DONT, TTYPE, IAC, DONT, ECHO})},
      {"a refused option asked again is refused again", B({IAC, WILL, NAWS, IAC, WILL, NAWS}), "",
       B({IAC, DONT, NAWS, IAC, DONT, NAWS})},
      {"off already: not answered", B({IAC, WONT, NAWS, IAC, DONT, ECHO, IAC, WONT, BINARY}), "", ""},
      {"on already: not answered", B({IAC, DO, ECHO, IAC, DO, ECHO}), "", B({IAC, WILL, ECHO})},
      {"switched off once, answered once", B({IAC, DO, ECHO, IAC, DONT, ECHO, IAC, DONT, ECHO}), "",
       B({IAC, WILL, ECHO, IAC, WONT, ECHO})},
  };
  for (const Case& c : cases) Check(TelnetDecoder(), c);
}

TEST(TelnetDecoder, SubnegotiationsAreStripped) {
  // Inside the body only a 255 has a meaning: a bare SE does not end it, and a CR there does not
  // swallow the LF that follows the end. When another command cuts the body short, that command is
  // still carried out, so the DO NAWS gets its WONT.
  const Case cases[] = {
      {"NAWS", "a" + B({IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE}) + "ok", "aok", ""},
      {"IAC IAC inside (a width of 255)", B({IAC, SB, NAWS, 0, IAC, IAC, 0, 24, IAC, SE}) + "ok", "ok", ""},
      {"SE and CR inside without IAC", B({IAC, SB, TTYPE, 0, 'x', SE, '\r', IAC, SE}) + "\nok", "\nok", ""},
      {"empty", B({IAC, SB, IAC, SE}) + "ok", "ok", ""},
      {"ended by the next command when SE is missing", B({IAC, SB, TTYPE, 0, 'x', IAC, DO, NAWS}) + "ok", "ok",
       B({IAC, WONT, NAWS})},
      {"ended by NOP when SE is missing", B({IAC, SB, TTYPE, 0, 'x', IAC, NOP}) + "ok", "ok", ""},
      {"one after another", B({IAC, SB, NAWS, 0, 80, 0, 24, IAC, SE, IAC, SB, TTYPE, 0, 'v', 't', IAC, SE}) + "ok",
       "ok", ""},
  };
  for (const Case& c : cases) Check(TelnetDecoder(), c);
}

TEST(TelnetDecoder, AnEndlessSubnegotiationKeepsNothingAndLeaksNothing) {
  TelnetDecoder decoder;
  Decoded decoded;
  decoder.Feed(B({IAC, SB, TTYPE, 0}), decoded.data, decoded.reply);
  const std::string body(4096, 'x');
  // 256 pieces of 4096 bytes make a body of 1 MiB. If some length limit ended the subnegotiation
  // early, the rest of the x's would turn up in the data before "ok".
  for (int n = 0; n < 256; ++n) decoder.Feed(body, decoded.data, decoded.reply);
  decoder.Feed(B({IAC, SE}) + "ok", decoded.data, decoded.reply);
  EXPECT_EQ(decoded, (Decoded{"ok", ""}));
}

TEST(TelnetDecoder, OpenOffersTheDoorsOptionsOnce) {
  TelnetDecoder decoder;
  // BINARY appears twice because each direction is negotiated by itself: WILL for what the door
  // sends, DO for what the caller sends.
  EXPECT_EQ(decoder.Open(), B({IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, ECHO, IAC, WILL, SGA}));
  EXPECT_EQ(decoder.Open(), "");
  EXPECT_FALSE(decoder.Enabled(TelnetSide::Door, ECHO));  // only offered
}

TEST(TelnetDecoder, AnswersToTheOffersAreNeverAnswered) {
  // An answer uses up its offer, so the next word on the same option counts as a request and is
  // answered. WILL SGA is a request from the start, because the opening asks the caller's side for
  // BINARY alone.
  const Case cases[] = {
      {"all agreed", B({IAC, DO, ECHO, IAC, DO, SGA, IAC, DO, BINARY, IAC, WILL, BINARY}), "", ""},
      {"all refused", B({IAC, DONT, ECHO, IAC, DONT, SGA, IAC, DONT, BINARY, IAC, WONT, BINARY}), "", ""},
      {"refused, then asked for: a request", B({IAC, DONT, ECHO, IAC, DO, ECHO}), "", B({IAC, WILL, ECHO})},
      {"agreed, then switched off: a request", B({IAC, DO, ECHO, IAC, DONT, ECHO}), "", B({IAC, WONT, ECHO})},
      {"the caller's offer not asked for", B({IAC, WILL, SGA}), "", B({IAC, DO, SGA})},
  };
  for (const Case& c : cases) Check(Opened(), c);

  // A decoder of its own is needed to look at the state afterwards, since the table's checks work
  // on copies.
  TelnetDecoder agreed = Opened();
  std::string data, reply;
  agreed.Feed(B({IAC, DO, ECHO, IAC, DO, SGA, IAC, WONT, BINARY}), data, reply);
  EXPECT_TRUE(agreed.Enabled(TelnetSide::Door, ECHO));
  EXPECT_TRUE(agreed.Enabled(TelnetSide::Door, SGA));
  EXPECT_FALSE(agreed.Enabled(TelnetSide::Door, BINARY));  // offered, no answer yet
  EXPECT_FALSE(agreed.Enabled(TelnetSide::Caller, BINARY));
}

// Two ends wired to each other, each sending its opening offers: replies go back and forth until
// neither has anything to say, which must happen within a few rounds, with both ends agreeing.
struct Peer {
  std::vector<TelnetAgreement> agreements;
  // Compared as a C string, so it must not contain a zero byte, which is the code of BINARY. The
  // string it points to has to outlive the table.
  const char* expectedDoorReply;
  std::vector<int> doorOptionsOn;    // enabled on the door's side at the end
  std::vector<int> callerOptionsOn;  // enabled on the client's side
};

TEST(TelnetDecoder, TwoEndsSettleWithoutALoop) {
  using S = TelnetSide;
  // Only the far end's WILLs draw a reply in the first round. Its DO ECHO and DO SGA arrive after
  // the door has offered both, so they count as answers and get silence.
  const std::string doorReplyToEager = B({IAC, DONT, ECHO, IAC, DO, SGA, IAC, DONT, TTYPE, IAC, DONT, NAWS});
  const std::string doorReplyToDoor = B({IAC, DONT, ECHO, IAC, DO, SGA});
  const Peer peers[] = {
      // A client that offers everything it has, its own echo included, and asks the server to echo.
      {{{ECHO, S::Door, true},
        {SGA, S::Door, true},
        {TTYPE, S::Door, true},
        {NAWS, S::Door, true},
        {ECHO, S::Caller, true},
        {SGA, S::Caller, true},
        {BINARY, S::Caller, false}},
       doorReplyToEager.c_str(),
       {ECHO, SGA},
       {SGA}},
      // A client that supports nothing at all.
      {{}, "", {}, {}},
      // The door talking to a door: each refuses the other's echo.
      {{std::begin(kDoorTelnetOptions), std::end(kDoorTelnetOptions)},
       doorReplyToDoor.c_str(),
       {SGA, BINARY},
       {SGA, BINARY}},
  };
  for (const Peer& peer : peers) {
    TelnetDecoder door, client(peer.agreements);
    std::string toClient = door.Open(), toDoor = client.Open(), doorData, clientData;
    std::string firstDoorReply;
    int rounds = 0;
    // Both ends open before either hears the other, so the offers cross on the way. Each round
    // delivers what the last one produced, and both replies are collected before they replace the
    // text in transit.
    for (; !toClient.empty() || !toDoor.empty(); ++rounds) {
      // Rounds 0 to 3 may run; a fifth fails, and ASSERT leaves the test, so a negotiation loop
      // cannot hang it.
      ASSERT_LT(rounds, 4) << "still negotiating";
      std::string doorReply, clientReply;
      door.Feed(toDoor, doorData, doorReply);
      client.Feed(toClient, clientData, clientReply);
      if (rounds == 0) firstDoorReply = doorReply;
      toClient = doorReply;
      toDoor = clientReply;
    }
    EXPECT_EQ(firstDoorReply, peer.expectedDoorReply);
    EXPECT_EQ(doorData + clientData, "");
    for (int option = 0; option < 256; ++option) {
      const auto code = static_cast<uint8_t>(option);
      // Each decoder calls its own end Door, so the door's Door side is the client's Caller side
      // and the comparison has to cross them.
      EXPECT_EQ(door.Enabled(S::Door, code), client.Enabled(S::Caller, code)) << option;
      EXPECT_EQ(door.Enabled(S::Caller, code), client.Enabled(S::Door, code)) << option;
    }
    for (int option : peer.doorOptionsOn) EXPECT_TRUE(door.Enabled(S::Door, static_cast<uint8_t>(option))) << option;
    for (int option : peer.callerOptionsOn)
      EXPECT_TRUE(door.Enabled(S::Caller, static_cast<uint8_t>(option))) << option;
  }
}

// The other end speaks telnet at its first negotiation or subnegotiation: a 255 before any other
// byte, before a command of two bytes, or doubled, is data a board passed on as it was typed.
TEST(TelnetSpokenAt, TheFirstNegotiationOrSubnegotiation) {
  // The result is the index of the 255 that starts the negotiation. In FF FF FD 01 the first 255
  // is followed by another, and the match is the second, at 1. The option byte need not have
  // arrived: FF FC after one character is found already.
  const struct {
    std::string bytes;
    size_t at;
  } cases[] = {
      {"", std::string::npos},
      {"plain", std::string::npos},
      {"\xff", std::string::npos},
      {"a\xff", std::string::npos},
      {"\xff\xff", std::string::npos},
      {"\xff\xf1\xff\xf9", std::string::npos},  // NOP, GA
      {"\xff"
       "a",
       std::string::npos},
      {"\xff\xfa\x1f", 0},
      {"\xff\xfb\x01", 0},
      {"ab\xff\xfe\x01", 2},
      {"\xff\xff\xfd\x01", 1},  // a data 255, then DO ECHO
      {"x\xff\xfc", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(TelnetSpokenAt(c.bytes), c.at) << c.bytes.size();
}

TEST(TelnetEscape, DoublesEach255AndNothingElse) {
  const struct {
    // Some literals are split because a hex escape takes in every hex digit after it: "\xffb"
    // would be read as one escape, not as 255 and a b.
    std::string bytes, sent;
  } cases[] = {
      {"", ""},
      {"\x1b[1;33mHi\r\n", "\x1b[1;33mHi\r\n"},
      {"\r", "\r"},  // bare, no NUL
      {"\xff", "\xff\xff"},
      {"a\xff\xff"
       "b",
       "a\xff\xff\xff\xff"
       "b"},
  };
  for (const auto& c : cases) EXPECT_EQ(TelnetEscape(c.bytes), c.sent);
  // The two-argument form appends, so what the string already holds must survive.
  std::string out = "kept";
  TelnetEscape("\xff", out);
  EXPECT_EQ(out, "kept\xff\xff");
}

TEST(TelnetEscape, EveryByteComesThroughTheDecoder) {
  std::string all;
  // The 255 comes last and is doubled, making 257 bytes on the wire, and one of the cuts falls
  // between the two halves of that pair.
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  // Code 13 is followed by 14 here, so no line end is folded.
  EXPECT_EQ(DecodeEveryWay(TelnetDecoder(), TelnetEscape(all)), (Decoded{all, ""}));
}

}  // namespace
