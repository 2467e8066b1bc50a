#pragma once
// The session's typed records, owned by the run and handed down by reference.
#include "session/caller_facts.h"
#include "session/door_config.h"
#include "session/kit_texts.h"
#include "session/sysop_switches.h"
#include "session/time_budget.h"

struct Session {
  DoorConfig config;
  CallerFacts caller;
  TimeBudget time;
  SysopSwitches sysop;
  KitTexts texts;  // what the kit shows the caller and the sysop, the door's own wording if it gave one
};
