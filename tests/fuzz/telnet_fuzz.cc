// The telnet decoder, three ways on each input:
// - the input as raw bytes from a socket: fed whole and cut where the input's own bytes say, the
//   data and the replies must be the same; a reply is only ever a negotiation, and there is never
//   more than one for each IAC WILL/WONT/DO/DONT pair received (no answer to an answer, no loop);
// - the input as a script of data bytes, negotiations, subnegotiations and commands, turned into
//   the bytes a client sends: the decoded data must be exactly the script's data bytes, so nothing
//   of a command ever reaches the door as a key;
// - the door against a client whose options come from the input: their replies, passed back and
//   forth, must die out within a few rounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/telnet.h"

namespace {

// Seeds, written where the smoke script asks ($DOOR_FUZZ_SEEDS, the target's corpus); a literal
// whole, its NUL bytes included.
template <size_t N>
void Seed(const std::string& name, const char (&literal)[N]) {
  const std::string_view bytes(literal, N - 1);
  const char* dir = std::getenv("DOOR_FUZZ_SEEDS");
  if (dir == nullptr || *dir == '\0') return;
  std::filesystem::create_directories(dir);
  std::ofstream out(std::string(dir) + "/seed-" + name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Decoded {
  std::string data, reply;
  bool operator==(const Decoded&) const = default;
};

Decoded Feed(TelnetDecoder decoder, std::string_view input, size_t step) {
  Decoded decoded;
  for (size_t at = 0; at < input.size(); at += step) {
    decoder.Feed(input.substr(at, step), decoded.data, decoded.reply);
  }
  return decoded;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

bool IsVerb(uint8_t byte) { return byte >= kTelnetWill && byte <= kTelnetDont; }

void RawBytes(std::string_view input, TelnetDecoder start) {
  const Decoded whole = Feed(start, input, input.size() + 1);
  for (size_t step : {size_t{1}, size_t{2}, size_t{3}, size_t{7}}) Check(Feed(start, input, step) == whole);
  // Cut at the places the first byte names as well, so that every state meets a cut.
  if (!input.empty()) {
    const size_t cut = static_cast<uint8_t>(input[0]) % input.size();
    TelnetDecoder decoder = start;
    Decoded parts;
    decoder.Feed(input.substr(0, cut), parts.data, parts.reply);
    decoder.Feed(input.substr(cut), parts.data, parts.reply);
    Check(parts == whole);
  }
  size_t requests = 0;
  for (size_t at = 0; at + 1 < input.size(); ++at)
    if (static_cast<uint8_t>(input[at]) == kTelnetIac && IsVerb(static_cast<uint8_t>(input[at + 1]))) ++requests;
  Check(whole.reply.size() % 3 == 0);
  Check(whole.reply.size() / 3 <= requests);
  for (size_t at = 0; at < whole.reply.size(); at += 3) {
    Check(static_cast<uint8_t>(whole.reply[at]) == kTelnetIac);
    Check(IsVerb(static_cast<uint8_t>(whole.reply[at + 1])));
  }
  Check(whole.data.size() <= input.size());
}

// Builds what a client sends from the script, with the data the door must see.
void Script(std::string_view input) {
  std::string sent, expected;
  size_t at = 0;
  auto next = [&]() -> uint8_t { return at < input.size() ? static_cast<uint8_t>(input[at++]) : 0; };
  while (at < input.size()) {
    const uint8_t op = next();
    switch (op % 6) {
      case 0:
      case 1: {  // a data byte, 255 doubled, CR with the NUL or LF a client puts after it
        const uint8_t byte = next();
        TelnetEscape(std::string(1, static_cast<char>(byte)), sent);
        if (byte == '\r') sent += (op & 0x80) ? '\n' : '\0';
        // A NUL or LF after that is data again: the CR has had its second half.
        expected += static_cast<char>(byte);
        break;
      }
      case 2:  // a negotiation
        sent += static_cast<char>(kTelnetIac);
        sent += static_cast<char>(kTelnetWill + next() % 4);
        sent += static_cast<char>(next());
        break;
      case 3: {  // a subnegotiation, its body escaped
        sent += static_cast<char>(kTelnetIac);
        sent += static_cast<char>(kTelnetSb);
        std::string body;
        for (uint8_t length = next() % 16; length > 0; --length) body += static_cast<char>(next());
        TelnetEscape(body, sent);
        sent += static_cast<char>(kTelnetIac);
        sent += static_cast<char>(kTelnetSe);
        break;
      }
      case 4:  // a command of two bytes, SB and the verbs excepted
        sent += static_cast<char>(kTelnetIac);
        sent += static_cast<char>(next() % kTelnetSb);
        break;
      case 5:  // a bare CR at the very end, or text
        if (at == input.size()) {
          sent += '\r';
          expected += '\r';
        } else {
          const uint8_t byte = next();
          if (byte != '\r' && byte != kTelnetIac) {
            sent += static_cast<char>(byte);
            expected += static_cast<char>(byte);
          }
        }
        break;
    }
  }
  TelnetDecoder door;
  door.Open();
  for (size_t step : {sent.size() + 1, size_t{1}, size_t{5}}) Check(Feed(door, sent, step).data == expected);
}

void Settle(std::string_view input) {
  std::vector<TelnetAgreement> agreements;
  for (size_t at = 0; at + 1 < input.size() && agreements.size() < 16; at += 2) {
    const auto flags = static_cast<uint8_t>(input[at + 1]);
    agreements.push_back(
        {static_cast<uint8_t>(input[at]), (flags & 1) ? TelnetSide::Door : TelnetSide::Caller, (flags & 2) != 0});
  }
  TelnetDecoder door, client(agreements);
  std::string toClient = door.Open(), toDoor = client.Open(), data;
  for (int round = 0; !toClient.empty() || !toDoor.empty(); ++round) {
    Check(round < 4);
    std::string doorReply, clientReply;
    door.Feed(toDoor, data, doorReply);
    client.Feed(toClient, data, clientReply);
    toClient = doorReply;
    toDoor = clientReply;
  }
  Check(data.empty());
  for (int option = 0; option < 256; ++option) {
    const auto code = static_cast<uint8_t>(option);
    Check(door.Enabled(TelnetSide::Door, code) == client.Enabled(TelnetSide::Caller, code));
    Check(door.Enabled(TelnetSide::Caller, code) == client.Enabled(TelnetSide::Door, code));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A client's opening: WILL NAWS, the window size, DO ECHO, WILL TTYPE; then keys with CR NUL,
  // CR LF and IAC IAC.
  Seed("opening",
       "\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0\xff\xfd\x01\xff\xfb\x18"
       "y\r\x00n\r\n\xff\xff");
  Seed("answers", "\xff\xfd\x01\xff\xfd\x03\xff\xfe\x00\xff\xfc\x00");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  RawBytes(input, TelnetDecoder());
  TelnetDecoder opened;
  opened.Open();
  RawBytes(input, opened);
  Script(input);
  Settle(input);
  return 0;
}
