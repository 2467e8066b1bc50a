/*
 * Keeps both directions of a caller's connection in memory: tests queue the bytes the program will
 * read and collect the bytes it sent. A single static device holds all of this state. The program
 * reaches it through the installed LineDevice, while the Serial functions below change it
 * directly. SerialUseFake replaces that state, so it has to come before any typing or hang-up a
 * test sets up.
 */
#include "doubles/fake_line.h"

#include <deque>
#include <optional>

#include "platform/signals.h"

namespace {

class FakeLine final : public LineDevice {
 public:
  void Open(const LineDescription&) override { open = true; }
  void Close() override { open = false; }
  bool IsOpen() override { return open; }
  bool IsReopenable() override { return reopenable; }

  // A hang-up scheduled after n bytes cuts the string at that byte.
  bool Send(std::string_view bytes) override {
    // Bytes sent to a closed line count as sent but are dropped, and they don't use up a scheduled
    // hang-up.
    if (!open) return true;
    if (hungUp || SignalHangupPending()) return false;
    // Strictly less: with 5 scheduled, a 5-byte send succeeds and leaves 0, and the next non-empty
    // send fails with nothing recorded.
    if (hangUpAfter && *hangUpAfter < bytes.size()) {
      sent.append(bytes.substr(0, *hangUpAfter));
      hangUpAfter.reset();
      hungUp = true;
      return false;
    }
    if (hangUpAfter) *hangUpAfter -= bytes.size();
    sent.append(bytes);
    return true;
  }

  uint8_t Read() override {
    if (!open || incoming.empty()) return 0;
    uint8_t byte = incoming.front();
    incoming.pop_front();
    return byte;
  }

  bool CarrierLost() override { return hungUp || SignalHangupPending(); }
  int PollFd() override { return -1; }  // the fake wait asks InputWaiting and CarrierLost instead
  bool InputWaiting() override { return open && !incoming.empty(); }

  bool open = false;
  std::deque<uint8_t> incoming;
  std::string sent;
  bool hungUp = false;
  std::optional<size_t> hangUpAfter;
  bool reopenable = true;
};

FakeLine fake;

}  // namespace

void SerialUseFake() {
  SerialInstall(nullptr);  // closes whatever line was open
  fake = FakeLine{};
  SerialInstall(&fake);
}

void SerialUseReal() {
  SerialInstall(nullptr);
  fake = FakeLine{};
}

void SerialFakeReceive(std::string_view bytes) {
  fake.incoming.insert(fake.incoming.end(), bytes.begin(), bytes.end());
}

std::string SerialFakeTakeSent() {
  std::string sent;
  sent.swap(fake.sent);
  return sent;
}

void SerialFakeHangUp() { fake.hungUp = true; }
bool SerialFakeHasInput() { return !fake.incoming.empty(); }
void SerialFakeHangUpAfter(size_t bytes) { fake.hangUpAfter = bytes; }
void SerialFakeSetReopenable(bool reopenable) { fake.reopenable = reopenable; }
