#pragma once
// The layers between the door's bytes and a line's: telnet (line_telnet.h) right above the line,
// the caller's character set (line_charset.h) above it, each a small state machine fed in any
// splits. What the caller sends goes up through them (decoded), what the door sends goes down
// (encoded), so everything above the stack holds the door's own CP437 bytes, one byte a character.
// A layer may have to answer the other end (telnet's negotiation): its reply goes down through
// the layers below it only, and is written to the line at once. No layer ever makes more bytes
// out of a read than it is given, beside the few it holds from an earlier read (Held).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class LineCodec {
 public:
  virtual ~LineCodec() = default;
  // What the layer sends first, before anything else (telnet's offers); "" for most.
  virtual std::string Start() { return {}; }
  // The received bytes as the layer above takes them; valid until the next call. Replies are
  // appended to reply in the form of the layer below.
  virtual std::string_view Decode(std::string_view received, std::string& reply) = 0;
  virtual std::string_view Encode(std::string_view sent) = 0;  // valid until the next call
  virtual size_t Held() const { return 0; }                    // bytes from earlier reads the next Decode may add
};

class LineCodecStack {
 public:
  void Push(std::unique_ptr<LineCodec> layer);  // above those pushed before; nullptr pushes nothing
  bool Empty() const { return layers_.empty(); }
  std::string Start();  // every layer's first bytes, in the line's form
  // reply: what must be written to the line at once, in the line's form.
  std::string_view Decode(std::string_view received, std::string& reply);
  std::string_view Encode(std::string_view sent);
  size_t Held() const;

 private:
  std::string_view EncodeBelow(size_t layer, std::string_view bytes);

  std::vector<std::unique_ptr<LineCodec>> layers_;  // the line's side first
};
