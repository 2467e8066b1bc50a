#include "dropfiles/families.h"

#include <algorithm>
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
  // The carried value must hold this family's own type, as its reader returned it: std::get throws
  // for a value of another family.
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
// Listed: the place on the configuration-error screen. Tags: the line the error log shows; USERS.SYS
// has none of its own.
constexpr FamilyEntry kFamilies[] = {
    {Family::None, "", N::Ending, 0, 0, false, nullptr, nullptr},
    {Family::PcboardSys, "PCBOARD.SYS", N::Ending, 2, 50, true, ReadAs<PcboardCarried, ReadPcboardSys>,
     WriteAs<PcboardCarried, WritePcboardSys>},
    {Family::UsersSys, "USERS.SYS", N::Ending, 1, 0, true, ReadAs<PcboardCarried, ReadUsersSys>,
     WriteAs<PcboardCarried, WriteUsersSys>},
    {Family::DoorSys, "DOOR.SYS", N::Ending, 3, 30, false, ReadAs<DoorSysCarried, ReadDoorSys>,
     WriteAs<DoorSysCarried, WriteDoorSys>},
    {Family::CallinfoBbs, "CALLINFO.BBS", N::Ending, 4, 20, false, ReadAs<CallinfoCarried, ReadCallinfoBbs>,
     WriteAs<CallinfoCarried, WriteCallinfoBbs>},
    {Family::ChainTxt, "CHAIN.TXT", N::Ending, 8, 130, false, ReadChain, nullptr},
    {Family::DorinfoDef, "DORINFO", N::Dorinfo, 6, 40, false, ReadAs<DorinfoCarried, ReadDorinfoDef>,
     WriteAs<DorinfoCarried, WriteDorinfoDef>},
    {Family::SfdoorsDat, "SFDOORS.DAT", N::Ending, 7, 120, false, ReadAs<SfdoorsCarried, ReadSfdoorsDat>,
     WriteAs<SfdoorsCarried, WriteSfdoorsDat>},
    // Its DOOR.SYS is read first and is what is written back.
    {Family::UserinfoDat, "USERINFO.DAT", N::Ending, 5, 75, false, ReadAs<DoorSysCarried, ReadUserinfoDat>,
     WriteAs<DoorSysCarried, WriteUserinfoDat>},
    {Family::GtuserBbs, "GTUSER.BBS", N::Ending, 9, 45, false, ReadGtuser, nullptr},
    {Family::TribbsSys, "TRIBBS.SYS", N::Ending, 10, 73, false, ReadAs<TribbsCarried, ReadTribbsSys>,
     WriteAs<TribbsCarried, WriteTribbsSys>},
    {Family::Door32Sys, "DOOR32.SYS", N::Ending, 11, 32, false, ReadAs<Door32Carried, ReadDoor32Sys>, nullptr},
    // No name of its own: chosen by the configuration's DOOR_DROPFILE_FORMAT.
    {Family::Described, "", N::Ending, 0, 140, false, ReadDescribed, nullptr},
};

// FamilyEntryOf indexes the table by the enum, and start-up tries the names in this order.
constexpr bool InEnumOrder() {
  for (size_t n = 0; n < std::size(kFamilies); ++n)
    if (kFamilies[n].family != static_cast<Family>(n)) return false;
  return true;
}
static_assert(InEnumOrder() && std::size(kFamilies) == static_cast<size_t>(Family::Described) + 1);

// Every family with a name has a place of its own on the configuration-error screen, 1 to the
// number of them, and only those.
constexpr bool ListedOnce() {
  int named = 0;
  for (const FamilyEntry& entry : kFamilies) named += entry.name.empty() ? 0 : 1;
  for (const FamilyEntry& entry : kFamilies) {
    if (entry.name.empty() != (entry.listedAt == 0) || entry.listedAt > named) return false;
    for (const FamilyEntry& other : kFamilies)
      if (&other != &entry && entry.listedAt != 0 && other.listedAt == entry.listedAt) return false;
  }
  return true;
}
static_assert(ListedOnce());

// As the screen shows it: DORINFOx.DEF for the DORINFO family.
std::string ListedName(const FamilyEntry& entry) {
  return std::string(entry.name) + (entry.match == NameMatch::Dorinfo ? "x.DEF" : "");
}

bool Names(const FamilyEntry& entry, std::string_view path) {
  // Every path ends with an empty text, so without this test the first row, None, would match
  // everything.
  if (entry.name.empty()) return false;
  if (entry.match == NameMatch::Ending) return path.ends_with(entry.name);
  // DORINFO1.DEF is exactly 12 characters, so the stem is sought in the path's last 12.
  // DORINFO10.DEF has 13 and its tail starts at "ORINFO", so it falls through to the test on the
  // whole file name below.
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
  // No row matched; this is a null pointer, not the None row.
  return nullptr;
}

const FamilyEntry* FamilyForDropFile(std::string_view path, const std::vector<std::string>& configLines) {
  if (!DropFormatPath(configLines).empty()) return &FamilyEntryOf(Family::Described);
  return FamilyForPath(path);
}

const FamilyEntry& FamilyEntryOf(Family family) { return kFamilies[static_cast<size_t>(family)]; }

std::string ListedFamilyNames() {
  std::vector<const FamilyEntry*> listed;
  for (const FamilyEntry& entry : kFamilies)
    if (entry.listedAt != 0) listed.push_back(&entry);
  std::sort(listed.begin(), listed.end(), [](auto* a, auto* b) { return a->listedAt < b->listedAt; });
  std::string text;
  for (size_t n = 0; n < listed.size(); ++n) {
    if (n > 0) text += n == listed.size() / 2 ? ",\r\n" : ", ";
    if (n > 0 && n + 1 == listed.size()) text += "or ";
    text += ListedName(*listed[n]);
  }
  return text;
}

Carried ReadFamily(const FamilyEntry& entry, const std::string& path, Session& session, const ReadContext& context) {
  if (!entry.read) return {};
  try {
    return entry.read(path, session, context);
  } catch (DoorFailure& failure) {
    if (failure.tag == 0) failure.tag = entry.tag;
    throw;
  }
}

void WriteFamily(const FamilyEntry& entry, const std::string& path, const Session& session, const Carried& carried) {
  // A family that is only read has a null writer, and asking to write it does nothing.
  if (!entry.write) return;
  try {
    entry.write(path, session, carried);
  } catch (DoorFailure& failure) {
    if (failure.tag == 0) failure.tag = entry.tag;
    throw;
  }
}
