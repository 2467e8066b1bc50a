#pragma once
// The drop-file families as one table, used by start-up to pick and run the reader and by the
// shutdown to run the writer. Each family's reader fills the session and returns what the family
// carries to its writer; the writer renders from the session and that, and changes neither.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dropfiles/callinfo.h"
#include "dropfiles/door32_sys.h"
#include "dropfiles/door_sys.h"
#include "dropfiles/dorinfo.h"
#include "dropfiles/drop_failure.h"
#include "dropfiles/pcboard.h"
#include "dropfiles/sfdoors.h"
#include "dropfiles/tribbs.h"
#include "session/session.h"

// In the order start-up tries the names; None is no family (nothing read, nothing written).
enum class Family {
  None,
  PcboardSys,
  UsersSys,
  DoorSys,
  CallinfoBbs,
  ChainTxt,
  DorinfoDef,
  SfdoorsDat,
  UserinfoDat,
  GtuserBbs,
  TribbsSys,
  Door32Sys,
  Described  // none of the names: a board's own file, read by the sysop's description (described.h)
};

// What a family carries from reader to writer: DoorSysCarried for DOOR.SYS and USERINFO.DAT (its
// DOOR.SYS), PcboardCarried for PCBOARD.SYS and USERS.SYS, nothing for CHAIN.TXT and GTUSER.BBS;
// DOOR32.SYS is read only but carries the line it names to start-up (as does a described file that
// holds a handle).
using Carried = std::variant<std::monostate, DoorSysCarried, PcboardCarried, CallinfoCarried, DorinfoCarried,
                             SfdoorsCarried, TribbsCarried, Door32Carried>;

struct DropFile {
  Family family = Family::None;
  std::string path;
  Carried carried;
};

// What a reader may need besides its file.
struct ReadContext {
  std::vector<std::string> configLines;  // the door configuration file (GTUSER.BBS: port, node)
};

// How a path names the family: it ends with the name, or (DORINFOx.DEF) its last 12 characters
// hold it or its file name is the name, any suffix and ".DEF" (DORINFO10.DEF, node 16 of a board
// that writes the node in hexadecimal).
enum class NameMatch { Ending, Dorinfo };

struct FamilyEntry {
  Family family;
  std::string_view name;  // "PCBOARD.SYS", ..., "DORINFO"
  NameMatch match;
  int listedAt;        // its place in the list of the configuration-error screen (0: not listed)
  int16_t tag;         // the line the error log shows for a failure of this family (0: none)
  bool sysopExitFlag;  // carries the sysop exit flag (Alt+X, Alt+N) back to the board
  Carried (*read)(const std::string& path, Session&, const ReadContext&);
  void (*write)(const std::string& path, const Session&, const Carried&);  // nullptr: read only
};

const FamilyEntry* FamilyForPath(std::string_view path);  // in any case; nullptr: no family
const FamilyEntry& FamilyEntryOf(Family family);          // None: no name, no reader, no writer
// The family start-up reads: the described one when the configuration (or the environment) names
// a drop-file description, whatever the file's name; else FamilyForPath.
const FamilyEntry* FamilyForDropFile(std::string_view path, const std::vector<std::string>& configLines);

// The names the configuration-error screen lists, in its order and on two lines (the first with
// half of them, rounded down): "USERS.SYS, PCBOARD.SYS, ...,\r\n..., or DOOR32.SYS".
std::string ListedFamilyNames();

// The entry's reader and writer with the family's tag attached to a DoorFailure (a DropFailure
// among them) that has none: call these rather than entry.read and entry.write. The reader
// fills session even when it throws (what it took before the failure stays, as start-up shows
// the notice with it). WriteFamily on a read-only family writes nothing.
Carried ReadFamily(const FamilyEntry& entry, const std::string& path, Session& session,
                   const ReadContext& context = {});
void WriteFamily(const FamilyEntry& entry, const std::string& path, const Session& session, const Carried& carried);
