#pragma once
// A line input with a default: the default is shown in brackets after the prompt, and Enter on
// an empty line keeps it.
#include <string>
#include <string_view>

#include "interact/get_input.h"
#include "runtime/door.h"

// The request as for GetInput (prompt, place, colours, length, echo); the default follows the
// prompt as "[default] ", shown as written (no colour markup). Returns what was typed, or the
// default when Enter came on an empty line. A line of blanks is what was typed.
std::string InputWithDefault(Door& door, const InputRequest& request, std::string_view defaultText);
