#pragma once
// Telnet on a raw socket (RFC 854 and 855), options negotiated by the Q method of RFC 1143.
// No I/O: the caller reads the socket, feeds the bytes to its TelnetDecoder in whatever splits
// they came, sends the replies and takes the data; what the door sends goes through TelnetEscape.
//
// The decoder strips every command (NOP, GA, AYT, ...; IAC followed by any byte but IAC), every
// negotiation (WILL, WONT, DO, DONT) and every subnegotiation (SB ... IAC SE, IAC IAC inside it
// included), across reads. IAC IAC is the data byte 255. CR NUL and CR LF are one CR, one Enter;
// a CR is passed on at once and the NUL or LF that follows it, in this read or a later one and
// with commands between, is dropped. A lone LF or NUL stays data. Nothing of a subnegotiation is kept (the door draws a
// fixed 80x25 page and has no use for a window size), so memory is the same for any input; a
// subnegotiation without its IAC SE ends at the next other command (IAC WILL, IAC NOP, ...)
// instead of swallowing the negotiations that follow it.
//
// Options (kDoorTelnetOptions): the door offers, once, from Open:
//   WILL ECHO  the door echoes what the caller types itself (line input, masked passwords), so
//              the client must not echo locally;
//   WILL SUPPRESS-GO-AHEAD  with ECHO, tells a client to go character at a time, which hot keys
//              and one-key answers need (else it sends a line on Enter);
//   WILL BINARY, DO BINARY  the door sends and takes bytes 128-255 (CP437 frames, or UTF-8);
//              without BINARY a strict client may clear their eighth bit.
// It also lets the caller's side suppress go-ahead. Everything else is refused (DONT, WONT):
// NAWS, terminal type, linemode, the caller echoing, timing marks, ... Only requests are
// answered, never answers: an option in the state asked is settled by the reply without a word,
// one already in the state requested is ignored. The door never asks to turn an option off, so
// the queue of the Q method is never needed and only its states NO, YES and WANTYES are.
//
// TelnetEscape doubles each byte 255. A CR that the door sends without LF is sent bare, not as
// CR NUL: the door offers BINARY, where CR NUL has no place, and clients that refuse BINARY
// still take a bare CR as a carriage return; a NUL would need a look at the next send besides.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

constexpr uint8_t kTelnetSe = 240;
constexpr uint8_t kTelnetNop = 241;
constexpr uint8_t kTelnetDataMark = 242;
constexpr uint8_t kTelnetBreak = 243;
constexpr uint8_t kTelnetInterrupt = 244;
constexpr uint8_t kTelnetAbortOutput = 245;
constexpr uint8_t kTelnetAreYouThere = 246;
constexpr uint8_t kTelnetEraseCharacter = 247;
constexpr uint8_t kTelnetEraseLine = 248;
constexpr uint8_t kTelnetGoAhead = 249;
constexpr uint8_t kTelnetSb = 250;
constexpr uint8_t kTelnetWill = 251;
constexpr uint8_t kTelnetWont = 252;
constexpr uint8_t kTelnetDo = 253;
constexpr uint8_t kTelnetDont = 254;
constexpr uint8_t kTelnetIac = 255;

constexpr uint8_t kTelnetOptionBinary = 0;           // RFC 856
constexpr uint8_t kTelnetOptionEcho = 1;             // RFC 857
constexpr uint8_t kTelnetOptionSuppressGoAhead = 3;  // RFC 858
constexpr uint8_t kTelnetOptionTimingMark = 6;       // RFC 860
constexpr uint8_t kTelnetOptionTerminalType = 24;    // RFC 1091
constexpr uint8_t kTelnetOptionWindowSize = 31;      // NAWS, RFC 1073
constexpr uint8_t kTelnetOptionLinemode = 34;        // RFC 1184

// Door: the option on the door's side (the door WILL, the caller asks DO).
// Caller: the option on the caller's side (the caller WILL, the door asks DO).
enum class TelnetSide : uint8_t { Door, Caller };
struct TelnetAgreement {
  uint8_t option;
  TelnetSide side;
  bool offer;  // asked for by Open; otherwise only agreed to when the other end asks
};

inline constexpr TelnetAgreement kDoorTelnetOptions[] = {
    {kTelnetOptionEcho, TelnetSide::Door, true},
    {kTelnetOptionSuppressGoAhead, TelnetSide::Door, true},
    {kTelnetOptionBinary, TelnetSide::Door, true},
    {kTelnetOptionBinary, TelnetSide::Caller, true},
    {kTelnetOptionSuppressGoAhead, TelnetSide::Caller, false},
};

class TelnetDecoder {
 public:
  // agreements: what this end supports, copied in.
  explicit TelnetDecoder(std::span<const TelnetAgreement> agreements = kDoorTelnetOptions);
  std::string Open();  // the offers, to send before anything else; a second call returns ""
  // Appends the caller's data bytes to data and the negotiation replies to reply (send them).
  void Feed(std::string_view received, std::string& data, std::string& reply);
  bool Enabled(TelnetSide side, uint8_t option) const;

 private:
  enum class State : uint8_t { Data, Command, Option, Subnegotiation, SubnegotiationCommand };
  enum class Q : uint8_t { No, Yes, WantYes };
  struct OptionState {
    Q q = Q::No;
    bool allowed = false;
    bool offer = false;
  };
  void Command(uint8_t byte);
  void Negotiate(uint8_t verb, uint8_t option, std::string& reply);
  OptionState& Side(TelnetSide side, uint8_t option) { return (side == TelnetSide::Door ? door_ : caller_)[option]; }

  std::array<OptionState, 256> door_{};
  std::array<OptionState, 256> caller_{};
  State state_ = State::Data;
  uint8_t verb_ = 0;
  bool afterCr_ = false;
};

// Where the other end first speaks telnet: the index of the first IAC followed by a negotiation
// (WILL, WONT, DO, DONT) or a subnegotiation (SB), or npos. Before that every byte is data, so a
// byte 255 that a board passes on as data (with no command behind it) starts nothing.
size_t TelnetSpokenAt(std::string_view bytes);

void TelnetEscape(std::string_view bytes, std::string& out);  // appends, each 255 doubled
std::string TelnetEscape(std::string_view bytes);
