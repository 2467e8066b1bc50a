#include "platform/telnet.h"

namespace {

void AppendNegotiation(std::string& out, uint8_t verb, uint8_t option) {
  out += static_cast<char>(kTelnetIac);
  out += static_cast<char>(verb);
  out += static_cast<char>(option);
}

}  // namespace

TelnetDecoder::TelnetDecoder(std::span<const TelnetAgreement> agreements) {
  for (const TelnetAgreement& agreement : agreements) {
    OptionState& state = Side(agreement.side, agreement.option);
    state.allowed = true;
    state.offer = state.offer || agreement.offer;
  }
}

std::string TelnetDecoder::Open() {
  std::string offers;
  for (int option = 0; option < 256; ++option) {
    for (TelnetSide side : {TelnetSide::Door, TelnetSide::Caller}) {
      OptionState& state = Side(side, static_cast<uint8_t>(option));
      if (!state.offer || state.q != Q::No) continue;
      state.offer = false;
      state.q = Q::WantYes;
      AppendNegotiation(offers, side == TelnetSide::Door ? kTelnetWill : kTelnetDo, static_cast<uint8_t>(option));
    }
  }
  return offers;
}

bool TelnetDecoder::Enabled(TelnetSide side, uint8_t option) const {
  return (side == TelnetSide::Door ? door_ : caller_)[option].q == Q::Yes;
}

// RFC 1143 with an empty queue throughout: the door never asks for an option to be switched off.
void TelnetDecoder::Negotiate(uint8_t verb, uint8_t option, std::string& reply) {
  const TelnetSide side = verb == kTelnetWill || verb == kTelnetWont ? TelnetSide::Caller : TelnetSide::Door;
  const bool on = verb == kTelnetWill || verb == kTelnetDo;
  const uint8_t yes = side == TelnetSide::Door ? kTelnetWill : kTelnetDo;
  const uint8_t no = side == TelnetSide::Door ? kTelnetWont : kTelnetDont;
  OptionState& state = Side(side, option);
  switch (state.q) {
    case Q::No:
      if (!on) break;  // already off: an answer or a repeat, never answered
      if (state.allowed) state.q = Q::Yes;
      AppendNegotiation(reply, state.allowed ? yes : no, option);
      break;
    case Q::Yes:
      if (on) break;  // already on: not answered, or two ends would confirm each other for ever
      state.q = Q::No;
      AppendNegotiation(reply, no, option);
      break;
    case Q::WantYes:  // the answer to the offer, yes or no: settled, nothing sent
      state.q = on ? Q::Yes : Q::No;
      break;
  }
}

void TelnetDecoder::Command(uint8_t byte) {
  if (byte == kTelnetWill || byte == kTelnetWont || byte == kTelnetDo || byte == kTelnetDont) {
    verb_ = byte;
    state_ = State::Option;
  } else if (byte == kTelnetSb) {
    state_ = State::Subnegotiation;
  } else {
    state_ = State::Data;  // NOP, GA, AYT, a stray SE, an unassigned code: a command of two bytes
  }
}

void TelnetDecoder::Feed(std::string_view received, std::string& data, std::string& reply) {
  for (char c : received) {
    const auto byte = static_cast<uint8_t>(c);
    switch (state_) {
      case State::Data:
        if (byte == kTelnetIac) {
          state_ = State::Command;
          break;
        }
        if (afterCr_) {
          afterCr_ = false;
          if (byte == 0 || byte == '\n') break;  // the second half of one Enter
        }
        afterCr_ = byte == '\r';
        data += c;
        break;
      case State::Command:
        if (byte == kTelnetIac) {
          afterCr_ = false;
          data += c;
          state_ = State::Data;
        } else {
          Command(byte);
        }
        break;
      case State::Option:
        Negotiate(verb_, byte, reply);
        state_ = State::Data;
        break;
      case State::Subnegotiation:
        if (byte == kTelnetIac) state_ = State::SubnegotiationCommand;
        break;
      case State::SubnegotiationCommand:
        if (byte == kTelnetSe) {
          state_ = State::Data;
        } else if (byte == kTelnetIac) {
          state_ = State::Subnegotiation;  // a 255 inside the subnegotiation
        } else {
          Command(byte);  // the IAC SE went missing: the subnegotiation ends at this command
        }
        break;
    }
  }
}

size_t TelnetSpokenAt(std::string_view bytes) {
  for (size_t at = 0; at + 1 < bytes.size(); ++at) {
    const auto next = static_cast<uint8_t>(bytes[at + 1]);
    if (static_cast<uint8_t>(bytes[at]) == kTelnetIac && next >= kTelnetSb && next <= kTelnetDont) return at;
  }
  return std::string_view::npos;
}

void TelnetEscape(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  for (char c : bytes) {
    out += c;
    if (static_cast<uint8_t>(c) == kTelnetIac) out += c;
  }
}

std::string TelnetEscape(std::string_view bytes) {
  std::string out;
  TelnetEscape(bytes, out);
  return out;
}
