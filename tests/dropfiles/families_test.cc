#include "dropfiles/families.h"

#include <cerrno>
#include <filesystem>

#include "doubles/fake_files.h"
#include "dropfiles/drop_lines.h"
#include "line_family_fixture.h"
#include "platform/failure.h"
#include "platform/files.h"

namespace {

class FamiliesTest : public LineFamilyTest {};

// The name start-up was given picks the family, in any case.
TEST_F(FamiliesTest, ThePathPicksTheFamily) {
  struct Case {
    const char* path;
    Family family;  // None: no family
  } cases[] = {
      {"/BBS/PCBOARD.SYS", Family::PcboardSys},
      {"/BBS/USERS.SYS", Family::UsersSys},
      {"DOOR.SYS", Family::DoorSys},
      {"/BBS/NODE1/XDOOR.SYS", Family::DoorSys},
      {"CALLINFO.BBS", Family::CallinfoBbs},
      {"/BBS/CHAIN.TXT", Family::ChainTxt},
      {"/BBS/NODE1/DORINFO1.DEF", Family::DorinfoDef},
      {"DORINFO.DEF", Family::DorinfoDef},
      {"/DORINFO/A.B", Family::DorinfoDef},                // "DORINFO" within the last 12 characters
      {"/DORINFO/ABCDE.TXT", Family::None},                // but no further back
      {"/SBBS/NODE16/DORINFO10.DEF", Family::DorinfoDef},  // any suffix of a DORINFO file name
      {"/BBS/DORINFOAB.DEF", Family::DorinfoDef},
      {"/BBS/DORINFO1234.DEF", Family::DorinfoDef},
      {"/BBS/DORINFO10.DEF/", Family::None},
      {"/BBS/DORINFO10.TXT", Family::None},
      {"/BBS/XDORINFO10.DEF", Family::None},
      {"/BBS/DOOR32.SYS", Family::Door32Sys},
      {"DOOR32.SYS", Family::Door32Sys},
      {"/BBS/SFDOORS.DAT", Family::SfdoorsDat},
      {"/BBS/USERINFO.DAT", Family::UserinfoDat},
      {"/BBS/GTUSER.BBS", Family::GtuserBbs},
      {"/BBS/TRIBBS.SYS", Family::TribbsSys},
      {"/bbs/door.sys", Family::DoorSys},
      {"/bbs/node1/door32.sys", Family::Door32Sys},
      {"/sbbs/node16/dorinfo10.def", Family::DorinfoDef},
      {"/BBS/DOOR.SYS.OLD", Family::None},
      {"", Family::None},
  };
  for (const Case& c : cases) {
    const FamilyEntry* entry = FamilyForPath(c.path);
    EXPECT_EQ(entry ? entry->family : Family::None, c.family) << c.path;
  }
}

// The tag the error log shows, whether the family is written back and whether it carries the
// sysop's exit flag.
TEST_F(FamiliesTest, EveryFamilyHasItsTagWriterAndFlag) {
  struct Case {
    Family family;
    int16_t tag;
    bool written, exitFlag;
  } cases[] = {
      {Family::None, 0, false, false},        {Family::PcboardSys, 50, true, true},
      {Family::UsersSys, 0, true, true},      {Family::DoorSys, 30, true, false},
      {Family::CallinfoBbs, 20, true, false}, {Family::ChainTxt, 130, false, false},
      {Family::DorinfoDef, 40, true, false},  {Family::SfdoorsDat, 120, true, false},
      {Family::UserinfoDat, 75, true, false}, {Family::GtuserBbs, 45, false, false},
      {Family::TribbsSys, 73, true, false},   {Family::Door32Sys, 32, false, false},
  };
  for (const Case& c : cases) {
    const FamilyEntry& entry = FamilyEntryOf(c.family);
    EXPECT_EQ(entry.family, c.family);
    EXPECT_EQ(entry.tag, c.tag) << entry.name;
    EXPECT_EQ(entry.write != nullptr, c.written) << entry.name;
    EXPECT_EQ(entry.sysopExitFlag, c.exitFlag) << entry.name;
    if (c.family != Family::None) {
      EXPECT_EQ(FamilyForPath(std::string("/BBS/") + std::string(entry.name) +
                              (entry.match == NameMatch::Dorinfo ? "1.DEF" : "")),
                &entry);
    }
  }
}

// A failed write-back carries the family's tag (the DOOR.SYS one for USERINFO.DAT, whose DOOR.SYS
// is what is written); a read-only family writes nothing.
TEST_F(FamiliesTest, WriteFailuresCarryTheFamilysTag) {
  struct Case {
    Family family;
    Carried carried;
    int16_t tag;
  } cases[] = {
      {Family::PcboardSys, PcboardCarried{}, 50},   {Family::DoorSys, DoorSysCarried{}, 30},
      {Family::CallinfoBbs, CallinfoCarried{}, 20}, {Family::DorinfoDef, DorinfoCarried{}, 40},
      {Family::SfdoorsDat, SfdoorsCarried{}, 120},  {Family::UserinfoDat, DoorSysCarried{}, 30},
      {Family::TribbsSys, TribbsCarried{}, 73},
  };
  for (const Case& c : cases) {
    FileFakeWriteFailure(ENOSPC);
    DoorFailure failure;
    try {
      WriteFamily(FamilyEntryOf(c.family), "DROP.FILE", session, c.carried);
      ADD_FAILURE() << "no failure for " << FamilyEntryOf(c.family).name;
    } catch (const DoorFailure& caught) {
      failure = caught;
    }
    EXPECT_EQ(failure.error, DoorError::DiskFull) << FamilyEntryOf(c.family).name;
    EXPECT_EQ(failure.tag, c.tag) << FamilyEntryOf(c.family).name;
  }
  for (Family readOnly : {Family::ChainTxt, Family::GtuserBbs, Family::Door32Sys, Family::None})
    WriteFamily(FamilyEntryOf(readOnly), "DROP.FILE", session, Carried{});
  EXPECT_FALSE(std::filesystem::exists("DROP.FILE"));
}

// Every reader tells a missing file with its family's tag, and makes no file.
TEST_F(FamiliesTest, MissingFilesCarryTheFamilysTag) {
  for (Family family :
       {Family::PcboardSys, Family::DoorSys, Family::CallinfoBbs, Family::ChainTxt, Family::DorinfoDef,
        Family::SfdoorsDat, Family::UserinfoDat, Family::GtuserBbs, Family::TribbsSys, Family::Door32Sys}) {
    const FamilyEntry& entry = FamilyEntryOf(family);
    int16_t tag = 0;
    try {
      ReadThroughTable(family, "MISSING.FILE");
    } catch (const DropFailure& missing) {
      EXPECT_EQ(missing.end, DropEnd::Missing) << entry.name;
      tag = missing.tag;
    }
    // USERINFO.DAT looks for its DOOR.SYS first.
    EXPECT_EQ(tag, family == Family::UserinfoDat ? 30 : entry.tag) << entry.name;
    EXPECT_FALSE(std::filesystem::exists("MISSING.FILE")) << entry.name;
  }
}

// A line drop file longer than its limit is malformed: refused before a byte of it is taken, with
// the family's tag, so that no caller's name or other text can outgrow what a text may hold (a
// drop file linked to something endless costs nothing). A real board's file is far inside it.
TEST_F(FamiliesTest, LineFilesOverTheirLimitAreMalformedWithTheFamilysTag) {
  std::vector<std::string> lines = DoorSysLines();
  // Lines 33 and 34 as long as the paths of a board installed deep in a file system.
  lines[33] = "/srv/bbs/" + std::string(1500, 'p') + "/";
  lines[34] = "/srv/bbs/" + std::string(1500, 'g') + "/";
  const std::string real = Joined(lines, 1, 52, "\r\n");
  ASSERT_LT(real.size(), 4096u);
  // DOOR.SYS filled to its limit with the comment on line 50, and a byte over it.
  auto withComment = [&](size_t bytes) {
    std::vector<std::string> filled = lines;
    filled[50] += std::string(bytes - real.size(), 'c');
    return Joined(filled, 1, 52, "\r\n");
  };
  struct Case {
    const char* what;
    std::string bytes;
    uint64_t sparseSize;  // 0: the bytes as they are; else the file grown to this size
    bool reads;
  };
  const Case doorSysCases[] = {
      {"a board's file with long paths", real, 0, true},
      {"a file at its limit", withComment(kDropLineFileMaxBytes), 0, true},
      {"a byte over its limit", withComment(kDropLineFileMaxBytes + 1), 0, false},
      {"200 MB after the caller's lines", real, 200u << 20, false},
  };
  for (const Case& c : doorSysCases) {
    WriteFile("DOOR.SYS", c.bytes);
    if (c.sparseSize > 0) std::filesystem::resize_file("DOOR.SYS", c.sparseSize);
    session = Session{};
    try {
      const Carried carried = ReadThroughTable(Family::DoorSys, "DOOR.SYS");
      EXPECT_TRUE(c.reads) << c.what;
      EXPECT_EQ(session.caller.userName, "John Smith") << c.what;
      EXPECT_EQ(std::get<DoorSysCarried>(carried).mainDirPath, lines[33]) << c.what;
    } catch (const DoorFailure& failure) {
      EXPECT_FALSE(c.reads) << c.what;
      EXPECT_EQ(failure.error, DoorError::MalformedFile) << c.what;  // "Bad File Mode"
      EXPECT_EQ(failure.tag, 30) << c.what;
      EXPECT_TRUE(session.caller.userName.empty()) << c.what;
    }
  }
  // Every line family, its file a byte over the limit (USERINFO.DAT with a good DOOR.SYS beside it).
  WriteFile("DOOR.SYS", real);
  const std::string over = std::string(kDropLineFileMaxBytes - 5, 'x') + "\r\nA B\r\n";
  ASSERT_EQ(over.size(), kDropLineFileMaxBytes + 2);
  for (Family family : {Family::CallinfoBbs, Family::ChainTxt, Family::DorinfoDef, Family::SfdoorsDat,
                        Family::UserinfoDat, Family::GtuserBbs, Family::TribbsSys, Family::Door32Sys}) {
    const FamilyEntry& entry = FamilyEntryOf(family);
    const std::string name = std::string(entry.name) + (entry.match == NameMatch::Dorinfo ? "1.DEF" : "");
    WriteFile(name, over);
    DoorFailure failure;
    try {
      ReadThroughTable(family, name, ReadContext{{"DOOR.SYS", "BBS", "JOHN", "DOE", "1", "1"}});
      ADD_FAILURE() << entry.name << " was read";
    } catch (const DoorFailure& caught) {
      failure = caught;
    }
    EXPECT_EQ(failure.error, DoorError::MalformedFile) << entry.name;
    EXPECT_EQ(failure.tag, entry.tag) << entry.name;
  }
}

}  // namespace
