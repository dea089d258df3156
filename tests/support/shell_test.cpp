/*
 * Checks shortcut creation, which here writes desktop entry files, and the shell calls that locate
 * special folders. Before each test the fixture initialises COM, since a refused CoCreateInstance
 * makes the shortcut calls throw. It also points application data and the desktop at temporary
 * folders and unsets both in TearDown. Quick Launch entries go under application data in a
 * subfolder that only QuickLaunch() creates. Expected entries are compared byte for byte, so their
 * key order, quoting and escaping are fixed.
 */
#include "support/shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/text.h"
#include "platform/classlib/exceptions.h"
#include "platform/fs/special_folders.h"
#include "platform/shell/shell_link.h"
#include "tests/common/test_env.h"

namespace shell_test {

namespace {

namespace fs = std::filesystem;

class ShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    platform::SetSpecialFolder(platform::SpecialFolder::kAppData, appData_.path());
    platform::SetSpecialFolder(platform::SpecialFolder::kDesktop, desktop_.path());
  }
  void TearDown() override {
    platform::SetSpecialFolder(platform::SpecialFolder::kAppData, {});
    platform::SetSpecialFolder(platform::SpecialFolder::kDesktop, {});
    CoUninitialize();
  }
  // Creates the Quick Launch folder on demand; the Quick Launch calls fail while it is missing.
  fs::path QuickLaunch() const {
    fs::path folder = appData_.path() / "Microsoft/Internet Explorer/Quick Launch";
    fs::create_directories(folder);
    return folder;
  }

  pellix_test::TempDir dir_, appData_, desktop_;
};

struct EntryCase {
  const char* what;
  std::string target, arguments;
  int iconIndex;
  std::string iconFile, name, expected;
};

TEST_F(ShortcutTest, WritesTheDesktopEntryExactly) {
  // Each argument is quoted on its own after the quoted target, Path is the target's folder ending
  // in a slash, and backslashes become slashes. An Icon line appears only for a non-zero icon
  // index, and it takes iconFile or else the target. In the last row, $HOME reaches the file
  // preceded by two backslashes: the escaping backslash, doubled again.
  const EntryCase cases[] = {
      {"plain", "/opt/pellix/pellix", "", 0, "/ignored.ico", "Pellix",
       "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Pellix\nExec=\"/opt/pellix/pellix\"\n"
       "Path=/opt/pellix/\n"},
      {"switch and own icon", "/opt/pellix/pellix", "/showbookmarks", 2, "/opt/pellix/book.ico", "Bookmarks",
       "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Bookmarks\n"
       "Exec=\"/opt/pellix/pellix\" \"/showbookmarks\"\nPath=/opt/pellix/\nIcon=/opt/pellix/book.ico\n"},
      {"icon falls back to the target", "C:\\Pellix\\pellix.exe", "", 1, "", "Win",
       "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Win\nExec=\"C:/Pellix/pellix.exe\"\n"
       "Path=C:/Pellix/\nIcon=C:/Pellix/pellix.exe\n"},
      // Quotes group, and what the launcher or the file format would read specially
      // is escaped: $, backtick, backslash, %, and a line break.
      {"hostile arguments", "/p/a b", "\"x y\" 100% $HOME `id` a\\b \"l1\nl2\"", 0, "", "Odd \xE9",
       "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Odd \xC3\xA9\n"
       "Exec=\"/p/a b\" \"x y\" \"100%%\" \"\\\\$HOME\" \"\\\\`id\\\\`\" \"a\\\\\\\\b\" \"l1\\nl2\"\n"
       "Path=/p/\n"},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(CreateShortcut(c.target, c.arguments, dir_.path().string(), c.iconIndex, c.iconFile, c.name));
    // The file is named from the shortcut name, converted from the code page to UTF-8, plus
    // .desktop.
    fs::path file = dir_ / (platform::WideToUtf8(platform::AnsiToWide(c.name)) + ".desktop");
    EXPECT_EQ(pellix_test::ReadBytes(file), c.expected);
    // Only the owner may read and write the entry.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(ShortcutTest, ReplacesAnExistingShortcutAndTakesAFolderWithItsBackslash) {
  // The old contents are longer than the new entry, so a write that kept their tail would fail the
  // comparison.
  pellix_test::WriteBytes(dir_ / "P.desktop", "old contents that are longer than the new ones ...........");
  ASSERT_TRUE(CreateShortcut("/a/one", "", dir_.path().string() + "\\", 0, "", "P"));
  EXPECT_EQ(pellix_test::ReadBytes(dir_ / "P.desktop"),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=P\nExec=\"/a/one\"\nPath=/a/\n");
}

TEST_F(ShortcutTest, FailsWithoutWritingForAMissingTargetOrFolder) {
  EXPECT_FALSE(CreateShortcut("", "", dir_.path().string(), 0, "", "P"));
  EXPECT_FALSE(CreateShortcut("/a/one", "", (dir_ / "missing").string(), 0, "", "P"));
  // Neither failed call wrote anything into the folder.
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(ShortcutTest, LinksInSpecialFoldersAreCreatedAndRemoved) {
  const fs::path quickLaunch = QuickLaunch();
  const struct {
    BYTE selector;
    fs::path folder;
  } cases[] = {{kQuickLaunchFolder, quickLaunch}, {CSIDL_DESKTOPDIRECTORY, desktop_.path()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.selector));
    ASSERT_TRUE(
        CreateQuickLaunchShortcut("/opt/pellix/pellix", "/showbookmarks", c.selector, 0, "", "Pellix"));
    EXPECT_EQ(pellix_test::ReadBytes(c.folder / "Pellix.desktop"),
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Pellix\n"
              "Exec=\"/opt/pellix/pellix\" \"/showbookmarks\"\nPath=/opt/pellix/\n");
    // Removal deletes only the named entry and reports false once it is gone, while Other.desktop
    // survives.
    pellix_test::WriteBytes(c.folder / "Other.desktop", "x");
    EXPECT_TRUE(RemoveQuickLaunchShortcut("Pellix", c.selector));
    EXPECT_FALSE(fs::exists(c.folder / "Pellix.desktop"));
    EXPECT_FALSE(RemoveQuickLaunchShortcut("Pellix", c.selector));
    EXPECT_TRUE(fs::exists(c.folder / "Other.desktop"));
  }
}

// A desktop named beyond the 8-bit code page reaches the program by its alias; the
// entry written there is for other programs, so it names the files natively.
TEST_F(ShortcutTest, AnEntryInAFolderNamedBeyondTheCodePageNamesItsFilesNatively) {
  const fs::path desktop = dir_ / "\u0420\u0430\u0431\u043e\u0447\u0438\u0439 \u65e5";
  platform::SetSpecialFolder(platform::SpecialFolder::kDesktop, desktop);
  char alias[MAX_PATH];
  // The program sees the desktop under its alias and builds both the target and a quoted argument
  // from it.
  ASSERT_TRUE(SHGetSpecialFolderPathA(0, alias, CSIDL_DESKTOPDIRECTORY, TRUE));
  const std::string program = std::string(alias) + "/bin/pellix";
  ASSERT_TRUE(CreateQuickLaunchShortcut(program, "/open \"" + std::string(alias) + "/list.txt\"",
                                        CSIDL_DESKTOPDIRECTORY, 0, "", "Pellix"));
  const std::string native = desktop.string();
  // Each alias occurrence, in the target, in the argument and in Path, appears in native form.
  EXPECT_EQ(pellix_test::ReadBytes(desktop / "Pellix.desktop"),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Pellix\nExec=\"" + native +
                "/bin/pellix\" \"/open\" \"" + native + "/list.txt\"\nPath=" + native + "/bin/\n");
  EXPECT_TRUE(RemoveQuickLaunchShortcut("Pellix", CSIDL_DESKTOPDIRECTORY));
  EXPECT_TRUE(fs::is_empty(desktop));
}

TEST_F(ShortcutTest, AnUnknownOrMissingSpecialFolderAnswersFalse) {
  // 0x77 names no folder that either call knows.
  EXPECT_FALSE(CreateQuickLaunchShortcut("/a/one", "", 0x77, 0, "", "P"));
  EXPECT_FALSE(RemoveQuickLaunchShortcut("P", 0x77));
  // Application data is there, its Quick Launch subfolder is not.
  EXPECT_FALSE(CreateQuickLaunchShortcut("/a/one", "", kQuickLaunchFolder, 0, "", "P"));
  // The desktop now points at a folder that does not exist.
  platform::SetSpecialFolder(platform::SpecialFolder::kDesktop, dir_ / "gone");
  EXPECT_FALSE(CreateQuickLaunchShortcut("/a/one", "", CSIDL_DESKTOPDIRECTORY, 0, "", "P"));
  // None of these calls left anything under application data.
  EXPECT_TRUE(fs::is_empty(appData_.path()));
}

TEST_F(ShortcutTest, ALinkObjectThatCannotBeMadeRaisesAnOleError) {
  // A refused CoCreateInstance surfaces as EOleSysError, carrying E_ACCESSDENIED for the Win32
  // access-denied code.
  platform::faults::FailNext("CoCreateInstance", 1, ERROR_ACCESS_DENIED);
  try {
    CreateShortcut("/a/one", "", dir_.path().string(), 0, "", "P");
    FAIL() << "no exception";
  } catch (const EOleSysError& error) {
    EXPECT_EQ(error.ErrorCode, E_ACCESSDENIED);
  }
  // Without COM initialised, the link object cannot be made either. CoInitialize afterwards
  // restores the balance that TearDown's CoUninitialize expects.
  CoUninitialize();
  EXPECT_THROW(CreateQuickLaunchShortcut("/a/one", "", CSIDL_DESKTOPDIRECTORY, 0, "", "P"), EOleSysError);
  CoInitialize(nullptr);
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

// This test is not part of the fixture, so it points the desktop at its own folder and unsets it
// at the end. The id list is freed with ILFree. An unknown selector gives E_INVALIDARG and leaves
// the list null, and a null list yields no path.
TEST(ItemIdList, CarriesTheFolderOfACsidl) {
  pellix_test::TempDir folder;
  platform::SetSpecialFolder(platform::SpecialFolder::kDesktop, folder.path());
  LPITEMIDLIST list = nullptr;
  ASSERT_EQ(SHGetSpecialFolderLocation(0, CSIDL_DESKTOPDIRECTORY, &list), S_OK);
  char path[MAX_PATH] = {};
  EXPECT_TRUE(SHGetPathFromIDListA(list, path));
  EXPECT_EQ(fs::path(path), folder.path());
  ILFree(list);
  EXPECT_EQ(SHGetSpecialFolderLocation(0, 0x77, &list), E_INVALIDARG);
  EXPECT_EQ(list, nullptr);
  EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
  platform::SetSpecialFolder(platform::SpecialFolder::kDesktop, {});
}

}  // namespace

}  // namespace shell_test
