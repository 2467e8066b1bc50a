#pragma once
// The field a row of a family's table fills and is written back from: one in the caller's facts,
// the sysop's switches, the configuration or what the family carries (Carried), or none. Shared
// by the numbered line table (line_table.h) and the byte-offset record table (record_table.h).
#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>

#include "session/session.h"

template <typename Carried>
using DropField =
    std::variant<std::monostate, std::string CallerFacts::*, int16_t CallerFacts::*, int32_t CallerFacts::*,
                 bool CallerFacts::*, bool SysopSwitches::*, std::string DoorConfig::*, std::string Carried::*,
                 int16_t Carried::*, int32_t Carried::*>;

namespace drop_field {

// The field in the session or the carried record; const when they are.
template <typename S, typename C, typename T, typename Owner>
auto& Slot(S& session, C& carried, T Owner::*field) {
  if constexpr (std::is_same_v<Owner, CallerFacts>) return session.caller.*field;
  else if constexpr (std::is_same_v<Owner, SysopSwitches>) return session.sysop.*field;
  else if constexpr (std::is_same_v<Owner, DoorConfig>) return session.config.*field;
  else return carried.*field;
}

}  // namespace drop_field
