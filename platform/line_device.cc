#include "platform/line_device.h"

#include <algorithm>
#include <array>
#include <memory>

#include "platform/line_charset.h"
#include "platform/line_codec.h"
#include "platform/line_telnet.h"
#include "platform/line_transport.h"
#include "platform/signals.h"

// What arrives is decoded as it is moved into the ring, so the ring and everything above it hold
// the door's own bytes; what is sent is encoded on its way into the send buffer. The send buffer
// is written out when the door is about to wait or act on the line, or when it is full: a screen
// of many sends is one write. The codecs' replies join the buffer and are written out at once, so
// the caller gets every byte in the order the door made it.

namespace {

constexpr size_t kRingSize = 4096;
constexpr size_t kSendBufferSize = 4096;

class RealLine final : public LineDevice {
 public:
  void Open(const LineDescription& description) override {
    Close();
    ring_ = {};
    head_ = count_ = 0;
    pending_.clear();
    pendingLost_ = false;
    codecs_ = LineCodecStack{};
    transport_.reset();
    transport_ = LineTransport::Open(description.setting);
    open_ = true;
    if (transport_->ReadFd() < 0) return;  // a connection refused: open and gone
    // Telnet only where it can be: a pseudo-terminal or a pipe comes from a board that speaks it
    // to the caller itself.
    if (transport_->IsSocket() && description.telnet != LineTelnet::Never)
      codecs_.Push(std::make_unique<TelnetCodec>(description.telnet));
    codecs_.Push(LineCharsetCodec(description.charset));
    if (const std::string first = codecs_.Start(); !first.empty()) transport_->Write(first);
  }

  void Close() override {
    if (!open_) return;
    transport_->Close();  // kept, closed, for what is asked of the line until the next open
    pending_.clear();     // SerialClose wrote it out; a device switched under a test drops it
    open_ = false;
    head_ = count_ = 0;
  }

  bool IsOpen() override { return open_; }
  bool IsReopenable() override { return transport_ && transport_->IsReopenable(); }

  bool Send(std::string_view bytes) override {
    if (!open_) return true;
    if (transport_->Gone()) {
      pending_.clear();
      return false;
    }
    return Gather(codecs_.Empty() ? bytes : codecs_.Encode(bytes));
  }

  bool Flush() override {
    const bool written = !open_ || FlushPending();
    const bool lost = pendingLost_;
    pendingLost_ = false;
    return written && !lost;
  }

  uint8_t Read() override {
    if (!open_) return 0;
    if (count_ == 0) Fill();
    if (count_ == 0) return 0;
    const uint8_t byte = ring_[head_];
    head_ = (head_ + 1) % kRingSize;
    --count_;
    return byte;
  }

  bool Drain(int64_t boundMs) override {
    if (!open_ || transport_->ReadFd() < 0) return true;
    if (!FlushPending()) return false;
    return transport_->Drain(boundMs);
  }

  bool CarrierLost() override {
    if (open_) {
      Fill();
      if (!transport_->HungUp() && transport_->CarrierDropped()) transport_->NoteHangUp();
    }
    SignalsCollect();
    return (transport_ && transport_->HungUp()) || SignalHangupPending();
  }

  int PollFd() override {
    if (!open_ || transport_->HungUp()) return -1;  // a hung-up line would wake every poll
    return transport_->ReadFd();
  }

  // Behind a hang-up the descriptor is no longer polled, so what it still holds is looked for here.
  bool InputWaiting() override {
    if (open_ && count_ == 0 && transport_->Gone()) Fill();
    return open_ && count_ > 0;
  }

  std::string OpenNote() override { return open_ ? transport_->OpenNote() : std::string(); }

 private:
  // Moves what the kernel holds into the ring, decoded; notes a hang-up however it shows.
  void Fill() {
    while (open_ && count_ < kRingSize) {
      // Decoding never lengthens what was read, so the room left in the ring bounds the read
      // (less what the codecs hold from the read before, which comes out with this one).
      std::array<char, kRingSize> raw;
      const size_t room = kRingSize - count_;
      const size_t held = codecs_.Held();
      const LineTransport::Received received = transport_->Receive(raw.data(), room > held ? room - held : 0);
      if (received.got > 0) {
        std::string_view bytes(raw.data(), received.got);
        if (!codecs_.Empty()) {
          std::string reply;
          bytes = codecs_.Decode(bytes, reply);
          SendReply(reply);
        }
        for (char c : bytes) ring_[(head_ + count_++) % kRingSize] = static_cast<uint8_t>(c);
      }
      if (!received.more) return;
    }
    // A full ring leaves the rest in the kernel; a hang-up behind it still counts.
    if (open_ && count_ == kRingSize) transport_->NoteHangUpBehindFullBuffer();
  }

  // A codec's reply (telnet's) goes out at once, behind what the door had sent.
  void SendReply(const std::string& bytes) {
    if (bytes.empty() || transport_->Gone()) return;
    pending_.append(bytes);
    if (!FlushPending()) pendingLost_ = true;
  }

  // Writes bytes out; false when the line was found gone (not for a send the door's own ending cut).
  bool Written(std::string_view bytes) { return transport_->Write(bytes) || !transport_->Gone(); }

  // Writes out the send buffer; on a hang-up the rest of it is dropped.
  bool FlushPending() {
    if (pending_.empty()) return true;
    const bool written = Written(pending_);
    pending_.clear();
    return written;
  }

  // Adds encoded bytes to the send buffer, writing it out each time it fills; what is too big
  // for the buffer goes out directly once the buffer is empty.
  bool Gather(std::string_view bytes) {
    while (!bytes.empty()) {
      if (pending_.empty() && bytes.size() >= kSendBufferSize) return Written(bytes);
      const size_t take = std::min(kSendBufferSize - pending_.size(), bytes.size());
      pending_.append(bytes.substr(0, take));
      bytes.remove_prefix(take);
      if (pending_.size() == kSendBufferSize && !FlushPending()) return false;
    }
    return true;
  }

  bool open_ = false;
  std::unique_ptr<LineTransport> transport_;
  LineCodecStack codecs_;
  std::array<uint8_t, kRingSize> ring_{};
  size_t head_ = 0;
  size_t count_ = 0;
  std::string pending_;       // sent, not yet written out
  bool pendingLost_ = false;  // a reply's write found the line gone and dropped the rest
};

}  // namespace

LineDevice& RealLineDevice() {
  static RealLine line;
  return line;
}
