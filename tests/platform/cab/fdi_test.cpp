/*
 * Checks the cabinet-reading API against cabinets made by the external gcab tool and by
 * pellix_test's byte-level maker, including damaged cabinets and a two-cabinet set. The Copier is
 * the notification target. Every fdintCOPY_FILE name is logged, and the file is written to a
 * scratch file numbered by its place in that log. At fdintCLOSE_FILE_INFO the written bytes and
 * the reported date, time, attributes and run flag are stored under the file's name. Its fields
 * also steer a copy: skip a name, abort at a name, or point the reader at another folder for the
 * next cabinet. FdiTest splits a cabinet path into name and folder for each FDICopy call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "platform/cab/cab_callbacks.h"
#include "platform/cab/cabinet_maker.h"

namespace fdi_test {

namespace {

using pellix_test::FdiContext;
namespace fs = std::filesystem;

using pellix_test::ReadFile;
using pellix_test::WriteFile;

// mt19937 is fully specified, so a seed always yields the same bytes. The data is repeatable
// across runs yet effectively incompressible.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// runAfter holds note->cb from fdintCLOSE_FILE_INFO, where the reader passes the run-after-extract
// flag.
struct Extracted {
  std::string data;
  WORD date = 0, time = 0, attribs = 0;
  LONG runAfter = 0;
};

// What the notifications told and what the copy wrote, each file into its own
// numbered file of a scratch folder.
struct Copier {
  fs::path scratch;
  // Names answered with 0 at fdintCOPY_FILE, which makes the reader skip them.
  std::set<std::string> skip;
  // Name answered with -1 at fdintCOPY_FILE, which ends the whole copy.
  std::string abortAt;
  std::string nextPath;  // written into the path buffer of fdintNEXT_CABINET
  // fdie of every fdintNEXT_CABINET, in order, whether or not it reports an error.
  std::vector<FDIERROR> nextCabinetErrors;
  // psz1 of fdintCABINET_INFO, the name of the next cabinet in the set.
  std::string nextCabinetInfo;
  // Names from fdintPARTIAL_FILE, which are files continued from an earlier cabinet and not
  // copied.
  std::vector<std::string> partial;
  // Every name offered for copying, including skipped ones and the one that aborts.
  std::vector<std::string> order;
  // Maps each handle from a copy to its file name until the matching close.
  std::map<INT_PTR, std::string> open;
  std::map<std::string, Extracted> files;

  // Static so it can be passed as a plain function pointer; pv carries the Copier.
  static INT_PTR Notify(FDINOTIFICATIONTYPE type, PFDINOTIFICATION note) {
    auto* self = static_cast<Copier*>(note->pv);
    switch (type) {
      case fdintCABINET_INFO:
        self->nextCabinetInfo = note->psz1;
        return 0;
      case fdintPARTIAL_FILE:
        self->partial.push_back(note->psz1);
        return 0;
      case fdintCOPY_FILE: {
        std::string name = note->psz1;
        self->order.push_back(name);
        if (name == self->abortAt) return -1;
        if (self->skip.count(name) != 0) return 0;
        // The scratch file number is the name's place in order. The close branch rebuilds the same
        // path from order.size(), which holds only while each close comes before the next copy.
        std::string path = (self->scratch / std::to_string(self->order.size())).string();
        INT_PTR hf =
            pellix_test::CabOpen(path.data(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IWRITE);
        // A failed open returns -1, which the reader takes as a request to stop.
        if (hf != -1) self->open[hf] = name;
        return hf;
      }
      case fdintCLOSE_FILE_INFO: {
        std::string name = self->open[note->hf];
        std::string path = (self->scratch / std::to_string(self->order.size())).string();
        // The notification has to close the handle itself, and it does so before ReadFile reads
        // the file back.
        pellix_test::CabClose(note->hf);
        self->open.erase(note->hf);
        self->files[name] = Extracted{ReadFile(path), note->date, note->time, note->attribs, note->cb};
        return TRUE;
      }
      case fdintNEXT_CABINET:
        self->nextCabinetErrors.push_back(note->fdie);
        // Any error ends the copy. The -1 is reported as FDIERROR_USER_ABORT, as
        // MissingNextCabinetIsReportedAndTheCallerMayAbort shows.
        if (note->fdie != FDIERROR_NONE) return -1;
        // With nextPath empty, the reader keeps the folder it proposed. Otherwise the folder is
        // written into psz3, cut at CB_MAX_CAB_PATH.
        if (!self->nextPath.empty()) std::snprintf(note->psz3, CB_MAX_CAB_PATH, "%s", self->nextPath.c_str());
        return 0;
      default:
        return 0;
    }
  }
};

class FdiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path() / "scratch");
    copier.scratch = dir.path() / "scratch";
    ASSERT_NE(context.handle(), nullptr);
  }

  // FDICopy takes the cabinet name and its folder separately, and the folder is given with a
  // trailing slash.
  bool Copy(const fs::path& cabinet) {
    std::string name = cabinet.filename().string();
    std::string folder = cabinet.parent_path().string() + "/";
    return FDICopy(context.handle(), name.data(), folder.data(), 0, Copier::Notify, nullptr, &copier) == TRUE;
  }

  pellix_test::TempDir dir;
  FdiContext context;
  Copier copier;
};

struct GcabCase {
  const char* label;
  bool zip;
};

class GcabCabinets : public FdiTest, public ::testing::WithParamInterface<GcabCase> {};

TEST_P(GcabCabinets, ReadBackByteExactWithFolderNames) {
  // language.ini's 70003 bytes need three 32 KiB data blocks when stored (32768 + 32768 + 4467).
  // random.bin cannot shrink under MSZIP.
  const std::map<std::string, std::string> sources = {
      {"info.ini", "[main]\r\nShortName=de\r\n"},
      {"empty.txt", ""},
      {"texts/language.ini", std::string(70000, 'x') + "end"},
      {"texts/deep/random.bin", RandomBytes(100000, 7)},
  };
  fs::path source = dir.path() / "source";
  // gcab runs inside the source folder, so names are stored relative to it; -z asks for MSZIP.
  std::string command = "cd '" + source.string() + "' && gcab -c " + (GetParam().zip ? "-z " : "") + "'" +
                        (dir.path() / "made.cab").string() + "'";
  for (const auto& [name, data] : sources) {
    WriteFile(source / name, data);
    command += " '" + name + "'";
  }
  ASSERT_EQ(std::system(command.c_str()), 0);

  INT_PTR hf = pellix_test::CabOpen((dir.path() / "made.cab").string().data(), _O_RDONLY, 0);
  FDICABINETINFO info{};
  EXPECT_EQ(FDIIsCabinet(context.handle(), hf, &info), TRUE);
  pellix_test::CabClose(hf);
  EXPECT_EQ(info.cFiles, 4);
  // cbCabinet must equal the cabinet's length on disk.
  EXPECT_EQ(info.cbCabinet, static_cast<LONG>(fs::file_size(dir.path() / "made.cab")));
  EXPECT_FALSE(info.hasnext);

  ASSERT_TRUE(Copy(dir.path() / "made.cab"));
  EXPECT_EQ(context.error().fError, FALSE);
  ASSERT_EQ(copier.files.size(), sources.size());
  for (const auto& [name, data] : sources) {
    std::string stored = name;
    // Stored names come back with backslashes between folders, so the expected key swaps each
    // slash.
    std::replace(stored.begin(), stored.end(), '/', '\\');
    ASSERT_EQ(copier.files.count(stored), 1u) << stored;
    EXPECT_EQ(copier.files[stored].data, data) << stored;
  }
  EXPECT_EQ(pellix_test::OpenDescriptors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Compression, GcabCabinets,
                         ::testing::Values(GcabCase{"stored", false}, GcabCase{"mszip", true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FdiTest, ReportsDateTimeAttributesAndExecuteFlag) {
  pellix_test::RawCabinet raw;
  // The entries below split the six folder bytes: run.exe has 3 bytes at offset 0 ("abc"), and
  // note.txt has 3 bytes at offset 3 ("def").
  raw.folders = {"abcdef"};
  raw.entries = {{"run.exe", 3, 0, 0, 0x1234, 0x5678, 0x21 | _A_EXEC},
                 {"note.txt", 3, 3, 0, 0x4321, 0x0102, 0x02}};
  WriteFile(dir.path() / "a.cab", pellix_test::BuildCabinet(raw));
  ASSERT_TRUE(Copy(dir.path() / "a.cab"));
  const Extracted& run = copier.files["run.exe"];
  EXPECT_EQ(run.data, "abc");
  EXPECT_EQ(run.date, 0x1234);
  EXPECT_EQ(run.time, 0x5678);
  EXPECT_EQ(run.attribs, 0x21 | _A_EXEC);
  // _A_EXEC in the stored attributes comes back as the run-after flag 1, and note.txt without it
  // gets 0.
  EXPECT_EQ(run.runAfter, 1);
  EXPECT_EQ(copier.files["note.txt"].data, "def");
  EXPECT_EQ(copier.files["note.txt"].runAfter, 0);
}

TEST_F(FdiTest, SkippedFilesAreNotWrittenAndAbortStopsTheCopy) {
  WriteFile(dir.path() / "a.cab",
            pellix_test::StoredCabinet({{"one", "1"}, {"two", "22"}, {"three", "333"}}));
  copier.skip = {"two"};
  ASSERT_TRUE(Copy(dir.path() / "a.cab"));
  // "two" still appears in order, but with no scratch file and no entry in files.
  EXPECT_EQ(copier.files.size(), 2u);
  EXPECT_EQ(copier.files.count("two"), 0u);

  // A fresh Copier so its logs start empty. It shares the scratch folder, and its numbered files
  // overwrite the earlier ones.
  Copier aborting;
  aborting.scratch = copier.scratch;
  aborting.abortAt = "two";
  std::string name = "a.cab", folder = dir.path().string() + "/";
  EXPECT_EQ(FDICopy(context.handle(), name.data(), folder.data(), 0, Copier::Notify, nullptr, &aborting),
            FALSE);
  EXPECT_EQ(context.error().erfOper, FDIERROR_USER_ABORT);
  // Only "one" is copied before the answer -1 at "two".
  EXPECT_EQ(aborting.files.size(), 1u);
  EXPECT_EQ(pellix_test::OpenDescriptors(), 0);
}

TEST_F(FdiTest, MissingCabinetIsNotFound) {
  EXPECT_FALSE(Copy(dir.path() / "absent.cab"));
  EXPECT_EQ(context.error().erfOper, FDIERROR_CABINET_NOT_FOUND);
  EXPECT_EQ(context.error().fError, TRUE);
}

// A good cabinet and one way of damaging it each.
struct Damage {
  const char* label;
  std::string (*apply)(std::string cabinet);
  FDIERROR expected;
};

// Overwrites bytes in place, so the length stays the same while at plus the patch length lies
// within the cabinet.
std::string Patch(std::string cabinet, std::size_t at, const std::string& bytes) {
  return cabinet.replace(at, bytes.size(), bytes);
}

const std::string kGoodName = "first.txt";

// Offsets follow the cabinet header: byte 16 holds where the file entries begin and byte 25 the
// major version. Byte 36 holds the folder's data offset and byte 42 its compression type. A file
// entry begins with its size, and its folder index sits 8 bytes in. The good cabinet has a 36-byte
// header and one 8-byte folder record, so kFirstFileEntryOffset is 44.
const Damage kDamages[] = {
    {"empty", [](std::string) { return std::string(); }, FDIERROR_NOT_A_CABINET},
    {"truncated_header", [](std::string c) { return c.substr(0, 20); }, FDIERROR_NOT_A_CABINET},
    {"wrong_signature", [](std::string c) { return Patch(c, 0, "MSCG"); }, FDIERROR_NOT_A_CABINET},
    {"unknown_version", [](std::string c) { return Patch(c, 25, "\x02"); }, FDIERROR_UNKNOWN_CABINET_VERSION},
    {"truncated_file_entries",
     [](std::string c) { return c.substr(0, pellix_test::kFirstFileEntryOffset + 10); },
     FDIERROR_CORRUPT_CABINET},
    {"file_entries_beyond_end",
     [](std::string c) { return Patch(c, 16, std::string("\xF0\xFF\xFF\x00", 4)); },
     FDIERROR_CORRUPT_CABINET},
    {"folder_index_beyond_folders",
     [](std::string c) {
       return Patch(c, pellix_test::kFirstFileEntryOffset + 8, std::string("\x05\x00", 2));
     },
     FDIERROR_CORRUPT_CABINET},
    {"data_offset_beyond_end", [](std::string c) { return Patch(c, 36, std::string("\x00\x00\x10\x00", 4)); },
     FDIERROR_CORRUPT_CABINET},
    {"data_truncated", [](std::string c) { return c.substr(0, c.size() - 5); }, FDIERROR_CORRUPT_CABINET},
    {"file_beyond_its_folder",
     [](std::string c) {
       // A file that runs past its folder's data is expected to fail as FDIERROR_MDI_FAIL rather
       // than as a corrupt cabinet.
       return Patch(c, pellix_test::kFirstFileEntryOffset, std::string("\x00\x00\x01\x00", 4));
     },
     FDIERROR_MDI_FAIL},
    {"unknown_compression", [](std::string c) { return Patch(c, 42, std::string("\x07\x00", 2)); },
     FDIERROR_BAD_COMPR_TYPE},
};

class DamagedCabinets : public FdiTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedCabinets, FailCleanly) {
  // Both files hold 13 data bytes in one block, which is the last thing in the cabinet;
  // data_truncated's 5 missing bytes come out of that block.
  std::string good = pellix_test::StoredCabinet({{kGoodName, "some text"}, {"second.txt", "more"}});
  WriteFile(dir.path() / "bad.cab", GetParam().apply(good));
  EXPECT_FALSE(Copy(dir.path() / "bad.cab"));
  EXPECT_EQ(context.error().erfOper, GetParam().expected);
  EXPECT_EQ(context.error().fError, TRUE);
  EXPECT_EQ(pellix_test::OpenDescriptors(), 0);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedCabinets, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FdiTest, NameWithoutTerminatorWithinTheLimitIsCorrupt) {
  std::string longName(300, 'n');
  WriteFile(dir.path() / "a.cab", pellix_test::StoredCabinet({{longName, "x"}}));
  // The 300-byte name has no zero byte within the length the reader scans, so the cabinet counts
  // as corrupt before any file is offered.
  EXPECT_FALSE(Copy(dir.path() / "a.cab"));
  EXPECT_EQ(context.error().erfOper, FDIERROR_CORRUPT_CABINET);
  EXPECT_TRUE(copier.order.empty());

  std::string limit(255, 'm');
  WriteFile(dir.path() / "b.cab", pellix_test::StoredCabinet({{limit, "y"}}));
  // A 255-byte name is still read and copied.
  EXPECT_TRUE(Copy(dir.path() / "b.cab"));
  EXPECT_EQ(copier.files[limit].data, "y");
}

TEST_F(FdiTest, HostileNamesArePassedAsTheyAre) {
  // Where a name may write is the caller's decision; the copy hands it over unchanged.
  WriteFile(dir.path() / "a.cab",
            pellix_test::StoredCabinet({{"..\\..\\evil", "e"}, {"/abs", "a"}, {"C:\\x", "c"}}));
  ASSERT_TRUE(Copy(dir.path() / "a.cab"));
  // The names reach the notification unchanged and in cabinet order. The copy writes only numbered
  // scratch files, so nothing lands at those paths.
  EXPECT_EQ(copier.order, (std::vector<std::string>{"..\\..\\evil", "/abs", "C:\\x"}));
}

TEST_F(FdiTest, IsCabinetRejectsOtherFiles) {
  WriteFile(dir.path() / "text.cab", "this is no cabinet at all, only some text");
  INT_PTR hf = pellix_test::CabOpen((dir.path() / "text.cab").string().data(), _O_RDONLY, 0);
  FDICABINETINFO info{};
  EXPECT_EQ(FDIIsCabinet(context.handle(), hf, &info), FALSE);
  EXPECT_EQ(context.error().erfOper, FDIERROR_NOT_A_CABINET);
  pellix_test::CabClose(hf);
}

// A set of two cabinets whose second file spans both.
class CabinetSet : public FdiTest {
 protected:
  // The first folder holds 5 + 10000 = 10005 bytes, and its last block is split. spanning.bin
  // (20000 bytes at offset 5) is marked 0xFFFE, continued to the next cabinet. The second
  // cabinet's first block carries those 10005 bytes ahead of the remaining 10000. There the entry
  // is marked 0xFFFD, continued from the previous cabinet, still at offset 5; omega.txt is in
  // folder 1. The second cabinet is only built here, so each test places it itself.
  void SetUp() override {
    FdiTest::SetUp();
    spanning = RandomBytes(20000, 3);
    pellix_test::RawCabinet first;
    first.setID = 77;
    first.nextCabinet = "second.cab";
    first.nextDisk = "disk 2";
    first.folders = {"alpha" + spanning.substr(0, 10000)};
    first.splitLastBlock = true;
    first.entries = {{"alpha.txt", 5, 0, 0}, {"spanning.bin", 20000, 5, 0xFFFE}};
    pellix_test::RawCabinet second;
    second.setID = 77;
    second.iCabinet = 1;
    second.previousCabinet = "first.cab";
    second.previousDisk = "disk 1";
    second.folders = {spanning.substr(10000), "omega"};
    second.carriedIntoFirstBlock = 10005;
    second.entries = {{"spanning.bin", 20000, 5, 0xFFFD}, {"omega.txt", 5, 0, 1}};
    WriteFile(dir.path() / "set" / "first.cab", pellix_test::BuildCabinet(first));
    secondCabinet = pellix_test::BuildCabinet(second);
  }

  std::string spanning;
  std::string secondCabinet;
};

TEST_F(CabinetSet, SpanningFileIsReadAcrossTheNextCabinet) {
  WriteFile(dir.path() / "moved" / "second.cab", secondCabinet);
  // The first cabinet's folder holds no second.cab, so the path given at fdintNEXT_CABINET sends
  // the reader to moved.
  copier.nextPath = (dir.path() / "moved").string() + "/";
  ASSERT_TRUE(Copy(dir.path() / "set" / "first.cab")) << context.error().erfOper;
  EXPECT_EQ(copier.nextCabinetInfo, "second.cab");
  // Exactly one request for the next cabinet, with no error.
  EXPECT_EQ(copier.nextCabinetErrors, std::vector<FDIERROR>{FDIERROR_NONE});
  EXPECT_EQ(copier.files["alpha.txt"].data, "alpha");
  EXPECT_EQ(copier.files["spanning.bin"].data, spanning);

  Copier next;
  next.scratch = copier.scratch;
  std::string name = "second.cab", folder = (dir.path() / "moved").string() + "/";
  // Read on its own, the second cabinet announces spanning.bin only as a partial file, so
  // omega.txt is the single file written.
  ASSERT_EQ(FDICopy(context.handle(), name.data(), folder.data(), 0, Copier::Notify, nullptr, &next), TRUE);
  EXPECT_EQ(next.partial, std::vector<std::string>{"spanning.bin"});
  EXPECT_EQ(next.files.size(), 1u);
  EXPECT_EQ(next.files["omega.txt"].data, "omega");
}

TEST_F(CabinetSet, MissingNextCabinetIsReportedAndTheCallerMayAbort) {
  // With no second.cab anywhere, the first request arrives without error. The folder is left
  // alone, so the reader asks again with FDIERROR_CABINET_NOT_FOUND; Notify answers -1 and the
  // copy ends as a user abort.
  ASSERT_FALSE(Copy(dir.path() / "set" / "first.cab"));
  EXPECT_EQ(copier.nextCabinetErrors, (std::vector<FDIERROR>{FDIERROR_NONE, FDIERROR_CABINET_NOT_FOUND}));
  EXPECT_EQ(context.error().erfOper, FDIERROR_USER_ABORT);
  EXPECT_EQ(pellix_test::OpenDescriptors(), 0);
}

TEST_F(CabinetSet, CabinetOfAnotherSetIsTheWrongCabinet) {
  std::string other = secondCabinet;
  // Byte 32 is the low byte of the set ID; 77 fits in that byte, so the change leaves 78.
  other[32] = 78;  // another set id
  WriteFile(dir.path() / "set" / "second.cab", other);
  ASSERT_FALSE(Copy(dir.path() / "set" / "first.cab"));
  EXPECT_EQ(copier.nextCabinetErrors, (std::vector<FDIERROR>{FDIERROR_NONE, FDIERROR_WRONG_CABINET}));
}

}  // namespace

}  // namespace fdi_test
