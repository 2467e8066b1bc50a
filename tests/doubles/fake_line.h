#pragma once
// An in-memory line, installed at the line's seam (platform/serial.h).
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/serial.h"

void SerialUseFake();  // a fresh fake line (closed, nothing received or sent); the real line is closed
void SerialUseReal();  // the real line again
void SerialFakeReceive(std::string_view bytes);  // bytes the caller types
std::string SerialFakeTakeSent();                // everything sent since the last take
void SerialFakeHangUp();                         // the caller's carrier drops; what was typed stays readable
bool SerialFakeHasInput();                       // typed bytes not yet read, open or not
void SerialFakeHangUpAfter(size_t bytes);        // the carrier drops after that many more bytes are sent
void SerialFakeSetReopenable(bool reopenable);   // default true, a modem line; false as stdio or fd:N
