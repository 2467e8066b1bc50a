#pragma once
// The real line behind serial.h's seam: the transport that the description's setting names
// (line_transport.h), the codecs the description asks for stacked above it (line_codec.h), and
// the door's receive and send buffers.
#include "platform/serial.h"

LineDevice& RealLineDevice();
