#pragma once
// Telnet as a layer of a line's codec stack (line_codec.h), on a socket only. As the line's
// DOOR_COMn_TELNET says (line_settings.h): First, the door speaks it from the start (its offers
// are the layer's first bytes); WhenSpoken, the bytes are data as they come until the other end
// first speaks it (a negotiation or subnegotiation, TelnetSpokenAt), and from that command on
// telnet runs, the door's offers going out first, then the replies. A byte 255 that ends a read
// is held until the next byte says whether a command starts there. While telnet runs, commands
// are stripped (TelnetDecoder) and the door's bytes 255 doubled; before, nothing is changed.
#include <string>
#include <string_view>

#include "platform/line_codec.h"
#include "platform/line_settings.h"
#include "platform/telnet.h"

class TelnetCodec final : public LineCodec {
 public:
  explicit TelnetCodec(LineTelnet mode);  // First or WhenSpoken
  std::string Start() override;
  std::string_view Decode(std::string_view received, std::string& reply) override;
  std::string_view Encode(std::string_view sent) override;
  size_t Held() const override { return heldIac_ ? 1 : 0; }

 private:
  std::string_view UntilSpoken(std::string_view received, std::string& reply);

  TelnetDecoder decoder_{kDoorTelnetOptions};
  bool speaking_ = false;   // telnet is spoken: commands stripped, bytes 255 doubled
  bool listening_ = false;  // not yet: it starts once the other end speaks it
  bool heldIac_ = false;
  std::string joined_;  // a held byte 255 and the read after it
  std::string data_;
  std::string encoded_;
};
