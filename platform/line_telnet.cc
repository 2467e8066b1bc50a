/*
 * Two flags carry the codec from passing bytes through, through listening, to speaking, and
 * nothing turns speaking off again. Decode and Encode return either their argument or a view of a
 * member buffer, so a result must be used before the next call.
 */
#include "platform/line_telnet.h"

TelnetCodec::TelnetCodec(LineTelnet mode)
    : speaking_(mode == LineTelnet::First), listening_(mode == LineTelnet::WhenSpoken) {}

std::string TelnetCodec::Start() { return speaking_ ? decoder_.Open() : std::string(); }

// The bytes before the other end's first command are data as they came; the rest is returned,
// telnet running from there.
std::string_view TelnetCodec::UntilSpoken(std::string_view received, std::string& reply) {
  // A read of "A" 255 delivers "A"; if 253 1 follows, the search sees 255 253 1 whole. The joined
  // bytes live in a member because the returned view may point into them.
  if (heldIac_) {
    heldIac_ = false;
    joined_.assign(1, static_cast<char>(kTelnetIac));
    joined_.append(received);
    received = joined_;
  }
  const size_t at = TelnetSpokenAt(received);
  if (at == std::string_view::npos) {
    if (!received.empty() && static_cast<uint8_t>(received.back()) == kTelnetIac) {
      heldIac_ = true;
      received.remove_suffix(1);
    }
    data_.append(received);
    return {};
  }
  data_.append(received.substr(0, at));
  listening_ = false;
  speaking_ = true;
  reply.append(decoder_.Open());
  return received.substr(at);
}

std::string_view TelnetCodec::Decode(std::string_view received, std::string& reply) {
  if (!speaking_ && !listening_) return received;
  // Cleared before UntilSpoken, which appends the plain bytes that the decoder's output then
  // follows.
  data_.clear();
  if (listening_) received = UntilSpoken(received, reply);
  if (speaking_) decoder_.Feed(received, data_, reply);
  else data_.append(received);
  return data_;
}

std::string_view TelnetCodec::Encode(std::string_view sent) {
  if (!speaking_) return sent;
  encoded_.clear();
  TelnetEscape(sent, encoded_);
  return encoded_;
}
