#pragma once
// The caller's character set (DOOR_CHARSET) and the layer of a line's codec stack
// (line_codec.h) that speaks it: the door thinks in CP437, so CP437 needs no layer; UTF-8 is
// utf8.h's encoder and decoder. A new character set is a value here and a row in line_charset.cc.
#include <memory>
#include <string_view>

#include "platform/line_codec.h"

enum class LineCharset { Cp437, Utf8 };

// The set a DOOR_CHARSET value names (any case); CP437, the door's own, for any other value.
LineCharset LineCharsetNamed(std::string_view name);
std::unique_ptr<LineCodec> LineCharsetCodec(LineCharset charset);  // nullptr: no layer needed
