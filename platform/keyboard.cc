#include "platform/keyboard.h"

#include <fcntl.h>
#include <unistd.h>

#include <deque>

#include "platform/console.h"

namespace {

// The PC scan codes of Alt with the letters a to z.
constexpr char kAltScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                               0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
static_assert(kAltScan['x' - 'a'] == kScanAltX && kAltScan['n' - 'a'] == kScanAltN);

struct Named {
  int termKey;
  char scan;
};
constexpr Named kNamedKeys[] = {
    {kTermKeyF1, kScanF1},         {kTermKeyF1 + 1, kScanF2},     {kTermKeyF1 + 2, kScanF3},
    {kTermKeyF1 + 3, kScanF4},     {kTermKeyF1 + 4, kScanF5},     {kTermKeyF1 + 5, kScanF6},
    {kTermKeyF1 + 6, kScanF7},     {kTermKeyF1 + 7, kScanF8},     {kTermKeyF1 + 8, kScanF9},
    {kTermKeyF1 + 9, kScanF10},    {kTermKeyUp, kScanUp},         {kTermKeyDown, kScanDown},
    {kTermKeyLeft, kScanLeft},     {kTermKeyRight, kScanRight},   {kTermKeyHome, kScanHome},
    {kTermKeyEnd, kScanEnd},       {kTermKeyPgUp, kScanPgUp},     {kTermKeyPgDn, kScanPgDn},
    {kTermKeyInsert, kScanInsert}, {kTermKeyDelete, kScanDelete},
};

// Keys read from the terminal but not yet asked for. A PC keyboard buffer is small; a flood of
// pasted text beyond this is dropped, as the PC dropped it with a beep.
constexpr size_t kBufferKeys = 128;

bool fake = false;
std::deque<std::string> buffered;
int readyPipe[2] = {-1, -1};

std::string AltLetter(int ch) {
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  if (ch < 'a' || ch > 'z') return {};
  return ExtendedKey(kAltScan[ch - 'a']);
}

// Keys held here have already left the terminal's descriptor, so a wait on it would sleep past
// them: while any are held, the poll descriptor is a pipe that always reads ready.
int ReadyFd() {
  if (readyPipe[0] < 0 && pipe2(readyPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
    char one = 1;
    if (write(readyPipe[1], &one, 1) != 1) {
      close(readyPipe[0]);
      close(readyPipe[1]);
      readyPipe[0] = readyPipe[1] = -1;
    }
  }
  return readyPipe[0];
}

}  // namespace

std::string KeyboardDecode(int termKey) {
  if (termKey == 8 || termKey == 127 || termKey == kTermKeyBackspace) return "\b";
  if (termKey == 13 || termKey == 10 || termKey == kTermKeyEnter) return "\r";
  if (termKey > 0 && termKey < 256) return std::string(1, static_cast<char>(termKey));
  for (const Named& k : kNamedKeys)
    if (k.termKey == termKey) return ExtendedKey(k.scan);
  if (termKey >= kTermKeyAlt && termKey < kTermKeyAlt + 0x80) return AltLetter(termKey - kTermKeyAlt);
  if (termKey >= kTermKeyMeta + 0x80 && termKey < kTermKeyMeta + 0x100) return AltLetter(termKey - kTermKeyMeta - 0x80);
  return {};  // code 0 alone would read as half an extended key; other keys have no PC code
}

std::string KeyboardRead() {
  if (!fake) {
    for (int key; (key = ConsoleReadKey()) != -1;) {
      std::string pc = KeyboardDecode(key);
      if (!pc.empty() && buffered.size() < kBufferKeys) buffered.push_back(pc);
    }
  }
  if (buffered.empty()) return {};
  std::string key = buffered.front();
  buffered.pop_front();
  return key;
}

int KeyboardPollFd() {
  if (fake) return -1;
  if (!buffered.empty()) return ReadyFd();
  return ConsoleInputFd();
}

void KeyboardUseFake() {
  fake = true;
  buffered.clear();
}

void KeyboardUseReal() {
  fake = false;
  buffered.clear();
}

void KeyboardFakePress(std::string_view pcKey) { buffered.emplace_back(pcKey); }
bool KeyboardFakeHasInput() { return fake && !buffered.empty(); }
