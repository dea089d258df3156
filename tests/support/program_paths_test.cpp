/*
 * Checks where the program finds itself and its stand-alone data. StandAloneFolder follows the
 * PELLIX_HOME variable on each call. ProgramFile, ProgramFolder and ShortProgramFile come from one
 * ProgramPaths() result, and ComputeProgramPaths is checked directly with made-up paths. Expected
 * paths go through Utf8ToAnsi because the helpers answer in the code page.
 */
#include "support/program_paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "common/test_env.h"
#include "platform/base/text.h"
#include "platform/fs/files.h"

namespace program_paths_test {

namespace {

namespace fs = std::filesystem;

TEST(ProgramPaths, StandAloneDataLivesUnderTheStateRootNotBesideTheProgram) {
  const std::string home = std::getenv("PELLIX_HOME");
  EXPECT_EQ(StandAloneFolder(), home + "/");
  EXPECT_NE(StandAloneFolder(), ProgramFolder());
}

// The folder leaves in the code page, or under its alias where the code page lacks a
// letter, so that files named from it land in the root.
TEST(ProgramPaths, StandAloneFolderOfARootWithLettersBeyondAscii) {
  pellix_test::TempDir dir;
  const std::string saved = std::getenv("PELLIX_HOME");
  for (const auto& [native, ansi] :
       {std::pair{"caf\u00e9", "caf\xE9"}, std::pair{"\u03a9mega", "%CE%A9mega"}}) {
    const fs::path root = dir / native;
    // Changing the variable changes the answer at once; the saved value is put back at the end for
    // later tests.
    setenv("PELLIX_HOME", root.c_str(), 1);
    const std::string folder = StandAloneFolder();
    EXPECT_EQ(folder, dir.path().string() + "/" + ansi + "/");
    CloseHandle(CreateFileA((folder + "pxcfg.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0));
    EXPECT_TRUE(fs::exists(root / "pxcfg.ini")) << native;
  }
  setenv("PELLIX_HOME", saved.c_str(), 1);
}

TEST(ProgramPaths, ThisProgramsFileFolderAndShortForm) {
  const std::string self = platform::Utf8ToAnsi(fs::read_symlink("/proc/self/exe").string());
  EXPECT_EQ(ProgramFile(), self);
  EXPECT_EQ(ProgramFolder() + fs::path(self).filename().string(), self)
      << "the folder takes the name directly";
  EXPECT_EQ(ShortProgramFile(), self) << "no short names here: the path itself";
  // Both sides have the same address, so ProgramFolder hands out the member of the one stored
  // ProgramPathValues.
  EXPECT_EQ(&ProgramFolder(), &ProgramPaths().programFolder) << "computed once";
}

TEST(ProgramPaths, OddFolderNamesEndInExactlyOneSeparator) {
  pellix_test::TempDir dir;
  const fs::path folder = dir / "Program Files (x86)" / "Pellix Ä";
  fs::create_directories(folder);
  pellix_test::WriteBytes(folder / "pellix", "");
  const std::string file = platform::Utf8ToAnsi((folder / "pellix").string());
  const ProgramPathValues values = ComputeProgramPaths(file);
  EXPECT_EQ(values.programFolder, platform::Utf8ToAnsi(folder.string()) + "/");
  EXPECT_EQ(values.shortProgramFile, file);

  // A doubled separator collapses, and a program in the root gets "/" as its folder.
  EXPECT_EQ(ComputeProgramPaths("/opt//pellix").programFolder, "/opt/");
  EXPECT_EQ(ComputeProgramPaths("/pellix").programFolder, "/");
  // The folder is taken from the text alone, so a missing file still yields /no/such/, while the
  // short form needs the file and comes back empty.
  const ProgramPathValues missing = ComputeProgramPaths("/no/such/program");
  EXPECT_EQ(missing.programFolder, "/no/such/");
  EXPECT_EQ(missing.shortProgramFile, "") << "the system reports failure";
  // This path has 301 characters in all, and its short form is empty too.
  const std::string tooLong = "/" + std::string(300, 'p');
  EXPECT_EQ(ComputeProgramPaths(tooLong).shortProgramFile, "");
}

}  // namespace

}  // namespace program_paths_test
