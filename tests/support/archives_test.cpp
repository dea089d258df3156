/*
 * Tests the TArchive facade over cabinet files: extraction of a whole cabinet or one member into a
 * folder, a string or a stream, run on cabinets that an external tool builds stored and
 * MSZIP-compressed in each fixture's SetUp. Further tests build raw cabinets with test helpers to
 * check that a read-only target is replaced and gets the stored date and attributes, that member
 * names leaving the target folder are refused, the LastError text of each facade failure, the type
 * registry, and damaged cabinets. Each test uses its own temporary folder, and Tree snapshots a
 * folder so whole trees can be compared.
 */
#include "support/archives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "platform/cab/cabinet_maker.h"

namespace archives_test {

namespace {

namespace fs = std::filesystem;
using pellix_test::ReadFile;
using pellix_test::WriteFile;

// Every file under a folder with its bytes, by its path relative to the folder.
std::map<std::string, std::string> Tree(const fs::path& root) {
  // Keys come from fs::relative, so they use this platform's '/' separator, which is why the
  // hostile-name test erases "a/b/target/good.txt". Only regular files are recorded, so empty
  // folders leave the map unchanged.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
  }
  return files;
}

// info.ini uses CRLF, while language.ini mixes LF, a lone CR and no final line end, for the
// line-end conversion test. The large nested member needs sub-folders created and spans several
// data blocks.
const std::map<std::string, std::string> kPack = {
    {"info.ini", "[main]\r\nShortName=de\r\nLongName=Deutsch\r\n"},
    {"language.ini", "[main]\nA1B2C3D4=Hallo\rlast line"},
    {"texts/deep/more.txt", std::string(90000, 'q')},
};

// The parameter picks the compression: false stores members, true passes -z for MSZIP, as the
// instantiation name says.
class Archives : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    fs::path source = dir.path() / "source";
    // The command changes into the source folder so members are stored under relative names. A
    // non-zero exit fails SetUp, so every test in the suite fails if the tool is absent.
    std::string command =
        "cd '" + source.string() + "' && gcab -c " + (GetParam() ? "-z " : "") + "'" + cabinet.string() + "'";
    for (const auto& [name, data] : kPack) {
      WriteFile(source / name, data);
      command += " '" + name + "'";
    }
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  // dir must stay declared before cabinet and target, because members initialise in declaration
  // order and both paths are built from dir.
  pellix_test::TempDir dir;
  fs::path cabinet = dir.path() / "PX_de.cab";
  fs::path target = dir.path() / "LangAct";
};

TEST_P(Archives, WholeArchiveIsExtractedByteExact) {
  TArchive archive(cabinet.string());
  ASSERT_TRUE(archive.DecompressToDir(target.string(), "", true)) << archive.LastError;
  EXPECT_EQ(Tree(target), kPack);
  std::vector<std::string> list;
  ASSERT_TRUE(archive.Instance()->GetFileList(list));
  // The list gives names as stored, with backslash separators, while the extracted tree uses the
  // platform separator.
  EXPECT_EQ(list, (std::vector<std::string>{"info.ini", "language.ini", "texts\\deep\\more.txt"}));
}

TEST_P(Archives, OneFileIntoATextWithLineEndsMadeCrLf) {
  TArchive archive(cabinet.string());
  std::string text;
  // The member is requested in upper case while stored in lower case, so lookup ignores case. The
  // expected text shows that LF, a lone CR and the missing final line end all become CRLF.
  ASSERT_TRUE(archive.DecompressToString("LANGUAGE.INI", text)) << archive.LastError;
  EXPECT_EQ(text, "[main]\r\nA1B2C3D4=Hallo\r\nlast line\r\n");
  // A missing member still counts as success, and the string left over from the previous call is
  // cleared to empty.
  ASSERT_TRUE(archive.DecompressToString("absent.ini", text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(fs::exists(dir.path() / "info.ini"));
}

TEST_P(Archives, OneFileIntoAStreamRewound) {
  TArchive archive(cabinet.string());
  TMemoryStream stream;
  // The stream holds "old" before extraction. A size of exactly 90000 afterwards shows it was
  // replaced rather than appended to.
  stream.Write("old", 3);
  ASSERT_TRUE(archive.DecompressToStream("texts\\deep\\more.txt", &stream));
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.Size(), 90000);
}

TEST_P(Archives, ExtractingOneNamedFileLeavesTheOtherMembersInTheFolder) {
  WriteFile(target / "info.ini", "kept by the user");
  // The old language.ini is longer than the packed one, so the byte check proves the file is
  // truncated and not overwritten in place.
  WriteFile(target / "language.ini", "an older and much longer language file that must go");
  TArchive archive(cabinet.string());
  ASSERT_TRUE(archive.DecompressToDir(target.string(), "language.ini", false)) << archive.LastError;
  EXPECT_EQ(ReadFile(target / "info.ini"), "kept by the user");
  EXPECT_EQ(ReadFile(target / "language.ini"), kPack.at("language.ini"));
}

// Runs every Archives test once per compression.
INSTANTIATE_TEST_SUITE_P(StoredAndMszip, Archives, ::testing::Values(false, true));

TEST(ArchiveFiles, ReadOnlyTargetIsReplacedWholeAndGetsTheStoredDateAndAttributes) {
  pellix_test::TempDir dir;
  pellix_test::RawCabinet raw;
  raw.folders = {"new"};
  raw.entries = {{"file.txt", 3, 0, 0, 0x5B8A, 0x6A2F, 0x21}};  // read-only and archive
  WriteFile(dir / "a.cab", pellix_test::BuildCabinet(raw));
  WriteFile(dir / "out" / "file.txt", "an old and longer text");
  // Mode 0400 makes the target read-only, so extraction must replace it anyway. The shorter
  // expected text shows it is replaced whole.
  chmod((dir / "out" / "file.txt").c_str(), 0400);
  TArchive archive((dir / "a.cab").string());
  ASSERT_TRUE(archive.DecompressToDir((dir / "out").string(), "", false)) << archive.LastError;
  EXPECT_EQ(ReadFile(dir / "out" / "file.txt"), "new");
  struct stat info {};
  ASSERT_EQ(stat((dir / "out" / "file.txt").c_str(), &info), 0);
  // No write bit may remain, because the entry's attributes include read-only.
  EXPECT_EQ(info.st_mode & 0222, 0u) << "read-only from the cabinet";
  struct tm local {};
  // The modification time, read back in local time, must match the date and time stored in the
  // entry.
  time_t modified = info.st_mtime;
  localtime_r(&modified, &local);
  EXPECT_EQ(local.tm_year + 1900, 2025);
  EXPECT_EQ(local.tm_hour, 13);
  EXPECT_EQ(local.tm_min, 17);
}

struct Hostile {
  const char* label;
  const char* name;
};

// Parent references with either separator, absolute paths in both styles, and a drive letter.
const Hostile kHostile[] = {
    {"parent", "..\\escaped.txt"},
    {"deeper_parent", "sub\\..\\..\\escaped.txt"},
    {"slash_parent", "sub/../../escaped.txt"},
    {"absolute", "\\tmp\\escaped.txt"},
    {"absolute_slash", "/escaped.txt"},
    {"drive", "C:\\escaped.txt"},
};

class HostileNames : public ::testing::TestWithParam<Hostile> {};

TEST_P(HostileNames, NeverWriteOutsideTheFolderAndFailTheExtraction) {
  pellix_test::TempDir dir;
  fs::path target = dir / "a" / "b" / "target";
  fs::create_directories(target);
  WriteFile(dir / "a" / "escaped.txt", "original");
  WriteFile(dir / "pack.cab", pellix_test::StoredCabinet({{"good.txt", "good"}, {GetParam().name, "evil"}}));
  // Any file created or changed anywhere under the temporary folder, including the existing
  // a/escaped.txt, shows up when this snapshot is compared with the later one.
  auto before = Tree(dir.path());

  TArchive archive((dir / "pack.cab").string());
  EXPECT_FALSE(archive.DecompressToDir(target.string(), "", false));
  EXPECT_NE(archive.LastError.find("Failure writing to target file"), std::string::npos) << archive.LastError;
  auto after = Tree(dir.path());
  // good.txt comes before the hostile member and may be written. Once it is removed, any other
  // difference means a file landed outside the target.
  after.erase("a/b/target/good.txt");
  EXPECT_EQ(after, before);
  // Absolute names would land outside the temporary folder, so those spots are checked directly.
  EXPECT_FALSE(fs::exists("/escaped.txt"));
  EXPECT_FALSE(fs::exists("/tmp/escaped.txt"));
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNames, ::testing::ValuesIn(kHostile),
                         [](const auto& info) { return std::string(info.param.label); });

struct FacadeCase {
  const char* label;
  const char* fileName;  // in the temporary folder; empty means none
  const char* folder;
  const char* expected;  // LastError after DecompressToDir
};

// The .zip case holds a valid cabinet, so only its extension leaves the type unset. %DIR% stands
// for the temporary folder, because these messages carry the full path.
const FacadeCase kFacadeCases[] = {
    {"empty_folder", "pack.cab", "",
     "Internal error in module \"ArchivesClass\": \r\nFunction \"DecompressToDir\" - parameter TargetDit "
     "(string) is "
     "empty!"},
    {"unregistered_extension", "pack.zip", "out",
     "Internal error in module \"ArchivesClass\": \r\nFunction \"DecompressToDir\" - Archives Class is not "
     "initialized to specific type!"},
    {"missing_file", "absent.CAB", "out", "File \"%DIR%/absent.CAB\" does not exist!"},
    {"no_cabinet", "text.cab", "out", "Cannot initialize archive \"%DIR%/text.cab\"!"},
};

class Facade : public ::testing::TestWithParam<FacadeCase> {};

TEST_P(Facade, ReportsItsFailuresInLastError) {
  pellix_test::TempDir dir;
  WriteFile(dir / "pack.cab", pellix_test::StoredCabinet({{"a", "b"}}));
  WriteFile(dir / "pack.zip", pellix_test::StoredCabinet({{"a", "b"}}));
  WriteFile(dir / "text.cab", "plain text, no cabinet");
  TArchive archive((dir / GetParam().fileName).string());
  // An empty folder field passes an empty string rather than the temporary folder itself.
  std::string folder = GetParam().folder[0] != 0 ? (dir / GetParam().folder).string() : "";
  EXPECT_FALSE(archive.DecompressToDir(folder, "", false));
  std::string expected = GetParam().expected;
  std::size_t at = expected.find("%DIR%");
  // Only the first %DIR% is replaced; each expected text has at most one.
  if (at != std::string::npos) expected.replace(at, 5, dir.path().string());
  EXPECT_EQ(archive.LastError, expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, Facade, ::testing::ValuesIn(kFacadeCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Facade, TypeRegistryAnswersForKnownAndUnknownTypes) {
  // With an empty file name, registry queries still answer.
  TArchive archive("");
  std::string name;
  EXPECT_TRUE(archive.ArchiveTypeName(kArchiveTypeCab, 0, name));
  EXPECT_EQ(name, "CAB");
  EXPECT_TRUE(archive.ArchiveIsAvailable(kArchiveTypeCab));
  EXPECT_FALSE(archive.ArchiveTypeName(7, 0, name));
  // The expected text comes from ArchiveInternalError itself, so it matches the format of the
  // internal-error cases above.
  EXPECT_EQ(archive.LastError,
            ArchiveInternalError("ArchiveTypeName", "unknown value in parameter AArchiveType!"));
  // The upper-case extension still maps to the cabinet type, so detection ignores case.
  archive.SetFileName("upper.CAB");
  EXPECT_EQ(archive.ArchiveType(), kArchiveTypeCab);
}

TEST(DamagedArchives, FailWithTheCabinetErrorText) {
  pellix_test::TempDir dir;
  std::string good = pellix_test::StoredCabinet({{"first.txt", "some text"}});
  std::string beyond = good;
  beyond.replace(36, 4, std::string("\x00\x00\x10\x00", 4));  // data offset beyond the end
  WriteFile(dir / "beyond.cab", beyond);
  TArchive archive((dir / "beyond.cab").string());
  EXPECT_FALSE(archive.DecompressToDir((dir / "out").string(), "", false));
  EXPECT_EQ(archive.LastError, "Cabinet file is corrupt [0x0004]");

  // A 300-character member name makes the reader report corruption. DecompressToString returns
  // false with the error text, while GetFileList throws instead.
  WriteFile(dir / "long.cab", pellix_test::StoredCabinet({{std::string(300, 'n'), "x"}}));
  TArchive unterminated((dir / "long.cab").string());
  std::string text;
  EXPECT_FALSE(unterminated.DecompressToString("x", text));
  EXPECT_EQ(unterminated.LastError, "Cabinet file is corrupt [0x0004]");
  std::vector<std::string> list;
  EXPECT_THROW(unterminated.Instance()->GetFileList(list), Exception);
}

}  // namespace

}  // namespace archives_test
