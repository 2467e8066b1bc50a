#include "dropfiles/families.h"

#include <iterator>

#include "dropfiles/chain_txt.h"
#include "dropfiles/described.h"
#include "dropfiles/gtuser.h"
#include "dropfiles/userinfo.h"
#include "platform/failure.h"
#include "session/numbers.h"

namespace {

// The typed reader and writer of a family as the table's entries, so that the table holds one
// kind of function for all of them.
template <typename Typed, Typed (*Read)(const std::string&, Session&)>
Carried ReadAs(const std::string& path, Session& session, const ReadContext&) {
  return Read(path, session);
}
template <typename Typed, void (*Write)(const std::string&, const Session&, const Typed&)>
void WriteAs(const std::string& path, const Session& session, const Carried& carried) {
  Write(path, session, std::get<Typed>(carried));
}

Carried ReadChain(const std::string& path, Session& session, const ReadContext&) {
  ReadChainTxt(path, session);
  return {};
}
// A handle in the board's file goes to start-up as DOOR32.SYS's does.
Carried ReadDescribed(const std::string& path, Session& session, const ReadContext& context) {
  if (auto line = ReadDescribedDropFile(path, session, DropFormatPath(context.configLines))) return *line;
  return {};
}
Carried ReadGtuser(const std::string& path, Session& session, const ReadContext& context) {
  ReadGtuserBbs(path, session, context.configLines);
  return {};
}

using N = NameMatch;
// Tags: the line the error log shows; USERS.SYS has none of its own.
constexpr FamilyEntry kFamilies[] = {
    {Family::None, "", N::Ending, 0, false, nullptr, nullptr},
    {Family::PcboardSys, "PCBOARD.SYS", N::Ending, 50, true, ReadAs<PcboardCarried, ReadPcboardSys>,
     WriteAs<PcboardCarried, WritePcboardSys>},
    {Family::UsersSys, "USERS.SYS", N::Ending, 0, true, ReadAs<PcboardCarried, ReadUsersSys>,
     WriteAs<PcboardCarried, WriteUsersSys>},
    {Family::DoorSys, "DOOR.SYS", N::Ending, 30, false, ReadAs<DoorSysCarried, ReadDoorSys>,
     WriteAs<DoorSysCarried, WriteDoorSys>},
    {Family::CallinfoBbs, "CALLINFO.BBS", N::Ending, 20, false, ReadAs<CallinfoCarried, ReadCallinfoBbs>,
     WriteAs<CallinfoCarried, WriteCallinfoBbs>},
    {Family::ChainTxt, "CHAIN.TXT", N::Ending, 130, false, ReadChain, nullptr},
    {Family::DorinfoDef, "DORINFO", N::Dorinfo, 40, false, ReadAs<DorinfoCarried, ReadDorinfoDef>,
     WriteAs<DorinfoCarried, WriteDorinfoDef>},
    {Family::SfdoorsDat, "SFDOORS.DAT", N::Ending, 120, false, ReadAs<SfdoorsCarried, ReadSfdoorsDat>,
     WriteAs<SfdoorsCarried, WriteSfdoorsDat>},
    // Its DOOR.SYS is read first and is what is written back.
    {Family::UserinfoDat, "USERINFO.DAT", N::Ending, 75, false, ReadAs<DoorSysCarried, ReadUserinfoDat>,
     WriteAs<DoorSysCarried, WriteUserinfoDat>},
    {Family::GtuserBbs, "GTUSER.BBS", N::Ending, 45, false, ReadGtuser, nullptr},
    {Family::TribbsSys, "TRIBBS.SYS", N::Ending, 73, false, ReadAs<TribbsCarried, ReadTribbsSys>,
     WriteAs<TribbsCarried, WriteTribbsSys>},
    {Family::Door32Sys, "DOOR32.SYS", N::Ending, 32, false, ReadAs<Door32Carried, ReadDoor32Sys>, nullptr},
    // No name of its own: chosen by the configuration's DOOR_DROPFILE_FORMAT.
    {Family::Described, "", N::Ending, 140, false, ReadDescribed, nullptr},
};

// FamilyEntryOf indexes the table by the enum, and start-up tries the names in this order.
constexpr bool InEnumOrder() {
  for (size_t n = 0; n < std::size(kFamilies); ++n)
    if (kFamilies[n].family != static_cast<Family>(n)) return false;
  return true;
}
static_assert(InEnumOrder() && std::size(kFamilies) == static_cast<size_t>(Family::Described) + 1);

bool Names(const FamilyEntry& entry, std::string_view path) {
  if (entry.name.empty()) return false;
  if (entry.match == NameMatch::Ending) return path.ends_with(entry.name);
  if (path.substr(path.size() > 12 ? path.size() - 12 : 0).find(entry.name) != std::string_view::npos) return true;
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name.starts_with(entry.name) && name.ends_with(".DEF");
}

}  // namespace

const FamilyEntry* FamilyForPath(std::string_view path) {
  const std::string upper = UpperCase(path);  // boards on Linux write the names in lower case
  for (const FamilyEntry& entry : kFamilies)
    if (Names(entry, upper)) return &entry;
  return nullptr;
}

const FamilyEntry* FamilyForDropFile(std::string_view path, const std::vector<std::string>& configLines) {
  if (!DropFormatPath(configLines).empty()) return &FamilyEntryOf(Family::Described);
  return FamilyForPath(path);
}

const FamilyEntry& FamilyEntryOf(Family family) { return kFamilies[static_cast<size_t>(family)]; }

Carried ReadFamily(const FamilyEntry& entry, const std::string& path, Session& session, const ReadContext& context) {
  if (!entry.read) return {};
  try {
    return entry.read(path, session, context);
  } catch (DoorFailure& failure) {
    if (failure.tag == 0) failure.tag = entry.tag;
    throw;
  } catch (DropFileMissing& missing) {
    if (missing.tag == 0) missing.tag = entry.tag;
    throw;
  }
}

void WriteFamily(const FamilyEntry& entry, const std::string& path, const Session& session, const Carried& carried) {
  if (!entry.write) return;
  try {
    entry.write(path, session, carried);
  } catch (DoorFailure& failure) {
    if (failure.tag == 0) failure.tag = entry.tag;
    throw;
  }
}
