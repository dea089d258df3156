// Attributes, deletion, renaming (now and at the restart), folders, folder search,
// special folders and path names.
#include "platform/fs/entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/test_env.h"
#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/state_root.h"
#include "platform/fs/files.h"
#include "platform/fs/find.h"
#include "platform/fs/paths.h"
#include "platform/fs/restart_list.h"
#include "platform/fs/special_folders.h"

namespace entries_test {

namespace {

namespace fs = std::filesystem;
using pellix_test::TempDir;
using pellix_test::WriteBytes;

// The narrow calls take char pointers, so each path is turned into its native string before it is
// passed in.
std::string S(const fs::path& path) { return path.string(); }

// Read-only is the only attribute shown in the permission bits (0400 against 0600 here); hidden,
// system and archive are read back as set, while temporary is not.
TEST(Attributes, ReadOnlyFromModeBitsOthersKeptBesideTheFile) {
  TempDir dir;
  const std::string file = S(dir / "f");
  // CREATE_NEW followed by an immediate close leaves an empty file with nothing set, so the first
  // read must be FILE_ATTRIBUTE_NORMAL alone.
  CloseHandle(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0));
  EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(GetFileAttributesA(S(dir.path()).c_str()), FILE_ATTRIBUTE_DIRECTORY);

  const DWORD all =
      FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  // TEMPORARY is passed in, but the expected read-back is `all` without it: the call accepts the
  // flag and does not keep it.
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), all | FILE_ATTRIBUTE_TEMPORARY));
  EXPECT_EQ(GetFileAttributesA(file.c_str()), all);
  struct stat info {};
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // Only the permission bits are compared; 0400 is owner-read with the write bit taken away.
  EXPECT_EQ(info.st_mode & 0777, 0400u) << "read-only is the mode itself";

  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(file.c_str()), FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(stat(file.c_str(), &info), 0);
  // Clearing read-only gives owner write back, 0600, with no group or other bits.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Attributes, MissingNamesAndLinks) {
  TempDir dir;
  // A missing last name gives FILE_NOT_FOUND, and a missing folder before it gives PATH_NOT_FOUND.
  // GetLastError is read right after each call, before anything else can change it.
  EXPECT_EQ(GetFileAttributesA(S(dir / "none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesA(S(dir / "none" / "x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(SetFileAttributesA(S(dir / "none").c_str(), FILE_ATTRIBUTE_HIDDEN));

  fs::create_directory(dir / "target");
  fs::create_directory_symlink(dir / "target", dir / "link");
  // A link to a folder reads as a reparse point only, without its target's directory bit; a
  // trailing separator reads the target instead.
  EXPECT_EQ(GetFileAttributesA(S(dir / "link").c_str()), FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(GetFileAttributesA((S(dir / "link") + "/").c_str()), FILE_ATTRIBUTE_DIRECTORY)
      << "a trailing separator resolves the link";
  // Attributes cannot be set on a link itself, and the code is NOT_SUPPORTED rather than a file or
  // access error.
  EXPECT_FALSE(SetFileAttributesA(S(dir / "link").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);

  // The fault hook makes only the next single GetFileAttributesA call fail with ACCESS_DENIED, so
  // an existing folder reads as invalid once and later calls are untouched.
  platform::faults::FailNext("GetFileAttributesA", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetFileAttributesA(S(dir / "target").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Delete, RefusesReadOnlyFoldersAndFilesHeldWithoutDeleteSharing) {
  TempDir dir;
  const std::string file = S(dir / "f");
  WriteBytes(file, "x");
  // Read-only blocks deletion with ACCESS_DENIED. The attribute is then cleared so the file can be
  // used in the sharing checks below.
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(DeleteFileA(file.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL));

  // DeleteFileA does not remove a folder; it refuses one with ACCESS_DENIED.
  EXPECT_FALSE(DeleteFileA(S(dir.path()).c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // This handle shares reading only. Deleting and renaming both need delete sharing, so both fail
  // with SHARING_VIOLATION while it is open.
  HANDLE held = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, 0);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileA(file.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(MoveFileA(file.c_str(), S(dir / "g").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(held);

  // With FILE_SHARE_DELETE the delete succeeds while the handle is still open. The name is gone
  // once the handle closes, and a second delete reports FILE_NOT_FOUND.
  held = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     0, 0);
  EXPECT_TRUE(DeleteFileA(file.c_str()));
  CloseHandle(held);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(DeleteFileA(file.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Deletion acts on the link entry: a link to a file and a link to nothing both go, and the
// target's bytes stay.
TEST(Delete, RemovesALinkNeverItsTarget) {
  TempDir dir;
  WriteBytes(dir / "target", "keep");
  fs::create_symlink(dir / "target", dir / "link");
  fs::create_symlink(dir / "gone", dir / "dangling");
  EXPECT_TRUE(DeleteFileA(S(dir / "link").c_str()));
  EXPECT_TRUE(DeleteFileA(S(dir / "dangling").c_str()));
  EXPECT_FALSE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(pellix_test::ReadBytes(dir / "target"), "keep");
}

TEST(Move, RenamesReplacesOnlyWhenAskedAndNeverOverAFolder) {
  TempDir dir;
  WriteBytes(dir / "a", "A");
  WriteBytes(dir / "b", "B");
  fs::create_directory(dir / "d");
  // Plain MoveFileA never replaces, so an existing target gives ALREADY_EXISTS. Even with
  // REPLACE_EXISTING, a folder as the target is refused with ACCESS_DENIED.
  EXPECT_FALSE(MoveFileA(S(dir / "a").c_str(), S(dir / "b").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(MoveFileExA(S(dir / "a").c_str(), S(dir / "d").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(MoveFileExA(S(dir / "a").c_str(), S(dir / "b").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(pellix_test::ReadBytes(dir / "b"), "A");
  EXPECT_FALSE(fs::exists(dir / "a"));
  // A folder is renamed whole by the same call.
  EXPECT_TRUE(MoveFileA(S(dir / "d").c_str(), S(dir / "e").c_str()));
  EXPECT_TRUE(fs::is_directory(dir / "e"));
  EXPECT_FALSE(MoveFileA(S(dir / "none").c_str(), S(dir / "x").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // A null target without the delay flag is invalid. Only MOVEFILE_DELAY_UNTIL_REBOOT turns a null
  // target into a queued deletion, as the restart test below shows.
  EXPECT_FALSE(MoveFileExA(S(dir / "b").c_str(), nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

// Hard links: a second name shares the file; moving one name over another name of the
// same file leaves the file under the new name only (and never waits on itself).
TEST(Move, HardLinksShareTheFileAndMoveOverEachOther) {
  TempDir dir;
  WriteBytes(dir / "file", "F");
  // The new name comes first and the existing file second; reading the new name gives the same
  // bytes.
  ASSERT_TRUE(CreateHardLinkA(S(dir / "second").c_str(), S(dir / "file").c_str(), nullptr));
  EXPECT_EQ(pellix_test::ReadBytes(dir / "second"), "F");
  // A link cannot be made over a name that exists (ALREADY_EXISTS), nor from a source that does
  // not (FILE_NOT_FOUND).
  EXPECT_FALSE(CreateHardLinkA(S(dir / "second").c_str(), S(dir / "file").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_FALSE(CreateHardLinkA(S(dir / "third").c_str(), S(dir / "none").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // "second" and "file" are one file under two names. The replacing move drops "second" and keeps
  // the bytes under "file".
  EXPECT_TRUE(MoveFileExA(S(dir / "second").c_str(), S(dir / "file").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(fs::exists(dir / "second"));
  EXPECT_EQ(pellix_test::ReadBytes(dir / "file"), "F");
}

TEST(Move, AReplacedFileHeldWithoutDeleteSharingStays) {
  TempDir dir;
  WriteBytes(dir / "new", "N");
  WriteBytes(dir / "old", "O");
  const std::u16string from = (dir / "new").u16string(), to = (dir / "old").u16string();
  // This handle shares read and write but not delete, so the replacing move must fail and the old
  // bytes must stay in place.
  HANDLE held =
      CreateFileW(to.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0);
  EXPECT_FALSE(MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(pellix_test::ReadBytes(dir / "old"), "O");
  CloseHandle(held);
  // Reopened with delete sharing, the replace succeeds while the handle is open; WRITE_THROUGH is
  // accepted alongside REPLACE_EXISTING.
  held = CreateFileW(to.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                     0);
  EXPECT_TRUE(MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  CloseHandle(held);
  EXPECT_EQ(pellix_test::ReadBytes(dir / "old"), "N");
}

TEST(Delete, WideNamesAndNamesThatCannotBeStored) {
  TempDir dir;
  // The name on disk is the UTF-8 spelling, and the wide call names it with U+00E9, so wide names
  // reach the UTF-8 bytes that are stored.
  WriteBytes(dir / "caf\xC3\xA9", "x");
  EXPECT_TRUE(DeleteFileW((dir.path().u16string() + u"/caf\u00E9").c_str()));
  EXPECT_FALSE(fs::exists(dir / "caf\xC3\xA9"));
  // 0xDC00 is a low surrogate with no high one before it, so this name has no UTF-8 form. Delete
  // and move both reject it with INVALID_NAME.
  const char16_t lone[] = {u'a', 0xDC00, 0};
  EXPECT_FALSE(DeleteFileW(lone));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  EXPECT_FALSE(MoveFileExW(lone, u"b", 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST(Move, DelayedOperationsWaitInTheListUntilTheNextStart) {
  TempDir dir;
  WriteBytes(dir / "old", "1");
  WriteBytes(dir / "from", "2");
  fs::create_directory(dir / "empty");
  // A null target with the delay flag queues a deletion. Like the rename and the folder removal
  // queued next, it changes nothing on disk until RunPendingRestartOperations.
  ASSERT_TRUE(
      MoveFileExA(S(dir / "old").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING));
  ASSERT_TRUE(MoveFileExA(S(dir / "from").c_str(), S(dir / "to").c_str(), MOVEFILE_DELAY_UNTIL_REBOOT));
  ASSERT_TRUE(MoveFileExA(S(dir / "empty").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_TRUE(fs::exists(dir / "old")) << "nothing happens before the restart";

  // Entries come back in the order they were queued, and a deletion has an empty target.
  const std::vector<platform::RestartOperation> pending = platform::PendingRestartOperations();
  ASSERT_EQ(pending.size(), 3u);
  EXPECT_EQ(pending[0].source, S(dir / "old"));
  EXPECT_EQ(pending[0].target, "");
  EXPECT_EQ(pending[1].target, S(dir / "to"));

  // Running returns how many operations it carried out (three here) and leaves the list empty.
  EXPECT_EQ(platform::RunPendingRestartOperations(), 3);
  EXPECT_FALSE(fs::exists(dir / "old"));
  EXPECT_FALSE(fs::exists(dir / "empty"));
  EXPECT_EQ(pellix_test::ReadBytes(dir / "to"), "2");
  EXPECT_TRUE(platform::PendingRestartOperations().empty());
}

TEST(Move, DamagedRestartListKeepsItsWholeEntries) {
  // The list holds NUL-separated source and target names. These 11 bytes give the whole pair
  // "/a","/b", then "/c" and an unterminated "/d"; only the whole pair is read back.
  WriteBytes(platform::StateRoot() / "pending-restart", std::string("/a\0/b\0/c\0/d", 11));
  const std::vector<platform::RestartOperation> pending = platform::PendingRestartOperations();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].source, "/a");
  EXPECT_EQ(pending[0].target, "/b");
  TempDir dir;
  WriteBytes(dir / "x", "");
  // Queuing appends after the surviving entry, giving two. The run's count is not checked, since
  // the "/a" entry names no real file; the new file is removed all the same.
  ASSERT_TRUE(MoveFileExA(S(dir / "x").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
  EXPECT_EQ(platform::PendingRestartOperations().size(), 2u);
  platform::RunPendingRestartOperations();
  EXPECT_FALSE(fs::exists(dir / "x"));
}

TEST(Folders, CreateAndRemove) {
  TempDir dir;
  const std::string folder = S(dir / "sub");
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  // New folders are made owner-only, 0700.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_FALSE(CreateDirectoryA(folder.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Only the last name is created; a missing parent gives PATH_NOT_FOUND.
  EXPECT_FALSE(CreateDirectoryA(S(dir / "a" / "b").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  WriteBytes(dir / "sub" / "f", "");
  // RemoveDirectoryA refuses a folder with something in it, and refuses a file or a link to a
  // folder with ERROR_DIRECTORY, so it never follows a link to its target.
  EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectoryA(S(dir / "sub" / "f").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  fs::create_directory_symlink(dir / "sub", dir / "link");
  EXPECT_FALSE(RemoveDirectoryA(S(dir / "link").c_str()));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  fs::remove(dir / "sub" / "f");
  EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
}

// Collects every name a search yields, and also the full records when `found` is given; a failed
// first call gives an empty set. The do-while takes the record FindFirstFileA already filled
// before asking for more. The search must end on NO_MORE_FILES, not on another error, and the
// handle must close.
std::set<std::string> FindAll(const std::string& pattern, std::vector<WIN32_FIND_DATAA>* found = nullptr) {
  std::set<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    names.insert(data.cFileName);
    if (found) found->push_back(data);
  } while (FindNextFileA(search, &data));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(search));
  return names;
}

// One mask, and the exact set of names it must match among the four files.
struct MaskCase {
  const char* mask;
  std::set<std::string> names;
};

class FindMasks : public ::testing::TestWithParam<MaskCase> {};

TEST_P(FindMasks, MatchWithoutCase) {
  TempDir dir;
  // Mixed case and extra dots exercise the mask rules. "." and ".." count as names for masks that
  // match anything.
  for (const char* name : {"Alpha.TXT", "beta.txt", "gamma", "a.b.c"}) WriteBytes(dir / name, "");
  EXPECT_EQ(FindAll(S(dir.path()) + "/" + GetParam().mask), GetParam().names);
}

// "*.*" also matches names without a dot (gamma), "*.txt" ignores case (Alpha.TXT), "?" stands for
// exactly one letter, and a mask with no match gives an empty set.
INSTANTIATE_TEST_SUITE_P(
    Find, FindMasks,
    ::testing::Values(MaskCase{"*.*", {".", "..", "Alpha.TXT", "beta.txt", "gamma", "a.b.c"}},
                      MaskCase{"*", {".", "..", "Alpha.TXT", "beta.txt", "gamma", "a.b.c"}},
                      MaskCase{"*.txt", {"Alpha.TXT", "beta.txt"}}, MaskCase{"?eta.*", {"beta.txt"}},
                      MaskCase{"GAMMA", {"gamma"}}, MaskCase{"a*.c", {"a.b.c"}}, MaskCase{"zeta*", {}}));

TEST(Find, ReportsLinksAsLinksWithSizesAndTimes) {
  TempDir dir;
  fs::create_directory(dir / "folder");
  WriteBytes(dir / "file", "12345");
  fs::create_directory_symlink(dir / "folder", dir / "link");
  std::vector<WIN32_FIND_DATAA> found;
  FindAll(S(dir.path()) + "/*", &found);
  // Five records: ".", "..", the folder, the file and the link.
  ASSERT_EQ(found.size(), 5u);
  for (const WIN32_FIND_DATAA& data : found) {
    const std::string name = data.cFileName;
    if (name == "link") {
      // The link is reported as itself, a reparse point without its target's directory bit, as
      // GetFileAttributesA reports it.
      EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
    }
    if (name == "folder") {
      EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    }
    if (name == "file") {
      EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
      EXPECT_EQ(data.nFileSizeLow, 5u);
      // After 2020-01-01 (132223104000000000 ticks since 1601).
      const auto ticks =
          (std::uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime;
      // The high word is shifted up 32 bits and the low word or-ed in, giving the 64-bit count of
      // 100-ns ticks compared here.
      EXPECT_GT(ticks, 132223104000000000ULL);
    }
  }
}

TEST(Find, MissingFoldersEmptyResultsAndBadHandles) {
  TempDir dir;
  WIN32_FIND_DATAA data;
  // A missing folder in the pattern gives PATH_NOT_FOUND; an existing folder with no match gives
  // FILE_NOT_FOUND.
  EXPECT_EQ(FindFirstFileA(S(dir / "none" / "*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(FindFirstFileA(S(dir / "x*").c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  HANDLE file = CreateFileA(S(dir / "f").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
  // A file handle is refused by both search calls, yet it stays a valid handle that closes
  // normally.
  EXPECT_FALSE(FindNextFileA(file, &data)) << "a file handle is no search";
  EXPECT_FALSE(FindClose(file));
  EXPECT_TRUE(CloseHandle(file));
}

TEST(SpecialFolders, LieUnderTheStateRootAndCanBeMovedByTests) {
  char path[MAX_PATH];
  // The final TRUE asks for creation, so the folder exists afterwards.
  ASSERT_TRUE(SHGetSpecialFolderPathA(0, path, CSIDL_COMMON_PROGRAMS, TRUE));
  EXPECT_EQ(fs::path(path), platform::StateRoot() / "Start Menu" / "Programs");
  EXPECT_TRUE(fs::is_directory(path));
  // A folder id the code does not know fails with INVALID_PARAMETER.
  EXPECT_FALSE(SHGetSpecialFolderPathA(0, path, 0x7777, TRUE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  TempDir dir;
  // The override names a folder that does not exist yet. Without creation asked, the call fails
  // with FILE_NOT_FOUND; with CSIDL_FLAG_CREATE or-ed into the id, it is made.
  platform::SetSpecialFolder(platform::SpecialFolder::kDesktop, dir / "desk");
  EXPECT_FALSE(SHGetSpecialFolderPathA(0, path, CSIDL_DESKTOPDIRECTORY, FALSE))
      << "missing, not to be created";
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  ASSERT_TRUE(SHGetSpecialFolderPathA(0, path, CSIDL_DESKTOPDIRECTORY | CSIDL_FLAG_CREATE, FALSE));
  EXPECT_EQ(std::string(path), S(dir / "desk"));
  // An empty path undoes the override, so the desktop returns to the state root's Desktop.
  platform::SetSpecialFolder(platform::SpecialFolder::kDesktop, {});
  ASSERT_TRUE(SHGetSpecialFolderPathA(0, path, CSIDL_DESKTOP, TRUE));
  EXPECT_EQ(fs::path(path), platform::StateRoot() / "Desktop");

  platform::SetSpecialFolder(platform::SpecialFolder::kAppData, dir / "app");
  // Quick Launch is built on application data, so it moves with the override.
  EXPECT_EQ(platform::SpecialFolderPath(platform::SpecialFolder::kQuickLaunch),
            dir / "app" / "Microsoft/Internet Explorer/Quick Launch")
      << "quick launch follows application data";
  // A 300-letter path cannot fit a MAX_PATH buffer, so the call fails. The override is reset
  // afterwards so later cases see the default.
  platform::SetSpecialFolder(platform::SpecialFolder::kAppData, std::string(300, 'a'));
  EXPECT_FALSE(SHGetSpecialFolderPathA(0, path, CSIDL_APPDATA, FALSE));
  platform::SetSpecialFolder(platform::SpecialFolder::kAppData, {});
}

// Without a state root of the program's own, the startup folder is the desktop's XDG
// autostart folder, which desktops read at log-in.
TEST(SpecialFolders, TheStartupFolderIsTheXdgAutostartFolder) {
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetSpecialFolderPathA(0, path, CSIDL_STARTUP, TRUE));
  EXPECT_EQ(fs::path(path), platform::StateRoot() / "Autostart");
  // The state root comes from PELLIX_HOME. It and XDG_CONFIG_HOME are saved so they can be put
  // back after being changed.
  const std::string root = std::getenv("PELLIX_HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string previousConfig = config ? config : "";
  unsetenv("PELLIX_HOME");
  // With XDG_CONFIG_HOME set, autostart lies directly under it; once it is unset, the folder lies
  // under HOME's .config.
  setenv("XDG_CONFIG_HOME", "/home/ann/.cfg", 1);
  EXPECT_EQ(platform::SpecialFolderPath(platform::SpecialFolder::kStartup),
            fs::path("/home/ann/.cfg/autostart"));
  unsetenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // The HOME case is checked only when HOME is set and not empty.
  if (home != nullptr && *home != 0) {
    EXPECT_EQ(platform::SpecialFolderPath(platform::SpecialFolder::kStartup),
              fs::path(home) / ".config/autostart");
  }
  setenv("PELLIX_HOME", root.c_str(), 1);
  // XDG_CONFIG_HOME is put back only if it was set before; otherwise it stays unset.
  if (config != nullptr) setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
}

// Without a state root of the program's own, the desktop is the folder xdg-user-dir
// names: the last XDG_DESKTOP_DIR line of user-dirs.dirs, else the variable, else
// ~/Desktop.
TEST(SpecialFolders, TheDesktopIsTheOneXdgUserDirNames) {
  TempDir config;
  // Saves the four variables when made, and on leaving sets each back or unsets those that had no
  // value, so the changes never outlast the test.
  struct Environment {
    std::map<std::string, std::string> kept;
    Environment() {
      for (const char* name : {"PELLIX_HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR", "HOME"}) {
        if (const char* value = std::getenv(name)) kept[name] = value;
      }
    }
    ~Environment() {
      for (const char* name : {"PELLIX_HOME", "XDG_CONFIG_HOME", "XDG_DESKTOP_DIR", "HOME"}) {
        auto found = kept.find(name);
        found == kept.end() ? unsetenv(name) : setenv(name, found->second.c_str(), 1);
      }
    }
  } restore;
  unsetenv("PELLIX_HOME");
  // A home with non-Latin letters checks that the path passes through unchanged.
  setenv("HOME", "/home/\u0430\u043d\u044f", 1);
  setenv("XDG_CONFIG_HOME", S(config.path()).c_str(), 1);
  // The desktop is chosen in this order: the file's last desktop line, then the variable, then
  // home's Desktop. "Under home" has both and the file wins. A relative line is skipped, so the
  // variable wins. "$HOME/" gives home without a trailing separator. Comment lines are ignored,
  // leading spaces are allowed, and \" escapes a quote.
  const struct {
    const char* what;
    const char* dirs;      // user-dirs.dirs; null: no file
    const char* variable;  // XDG_DESKTOP_DIR; null: unset
    const char* expected;
  } cases[] = {
      {"no file, no variable", nullptr, nullptr, "/home/\u0430\u043d\u044f/Desktop"},
      {"no file, the variable", nullptr, "/data/desk", "/data/desk"},
      {"under home",
       "# written by "
       "xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/\u0420\u0430\u0431\u043e\u0447\u0438\u0439 "
       "\u0441\u0442\u043e\u043b\"\n",
       "/data/desk",
       "/home/\u0430\u043d\u044f/\u0420\u0430\u0431\u043e\u0447\u0438\u0439 \u0441\u0442\u043e\u043b"},
      {"home itself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", nullptr, "/home/\u0430\u043d\u044f"},
      {"absolute, the last line wins, escapes",
       "XDG_DESKTOP_DIR=\"$HOME/Old\"\n  XDG_DESKTOP_DIR=\"/srv/my \\\"desk\\\"\"\n", nullptr,
       "/srv/my \"desk\""},
      {"other folders and comments only", "#XDG_DESKTOP_DIR=\"/nope\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n",
       nullptr, "/home/\u0430\u043d\u044f/Desktop"},
      {"neither home nor absolute", "XDG_DESKTOP_DIR=\"Desktop\"\n", "/data/desk", "/data/desk"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is removed first, so a case with no file never sees the previous case's file.
    fs::remove(config / "user-dirs.dirs");
    if (c.dirs != nullptr) WriteBytes(config / "user-dirs.dirs", c.dirs);
    c.variable != nullptr ? setenv("XDG_DESKTOP_DIR", c.variable, 1) : unsetenv("XDG_DESKTOP_DIR");
    EXPECT_EQ(platform::SpecialFolderPath(platform::SpecialFolder::kDesktop), fs::path(c.expected));
  }
}

// A folder's name as stored, and the 8-bit text the narrow calls must hand out for it.
struct FolderName {
  const char* what;
  const char* native;
  const char* ansi;
};
// The Latin-1 name is handed out as its code-page byte. In the others, each letter outside the
// code page becomes "%XX" bytes, while spaces and Latin letters are kept.
const FolderName kFolderNames[] = {
    {"Latin-1, unchanged", "caf\u00e9", "caf\xE9"},
    {"Cyrillic", "\u043f\u0451\u0442\u0440", "%D0%BF%D1%91%D1%82%D1%80"},
    {"Greek beside Latin", "\u03a9mega", "%CE%A9mega"},
    {"CJK", "\u65e5\u672c", "%E6%97%A5%E6%9C%AC"},
    {"emoji", "key \U0001F511", "key %F0%9F%94%91"},
};

// Special folders leave as 8-bit text, so that a name built from them reaches the
// folder itself: in the code page when their name can be written in it, else under an
// alias with the other letters as "%XX" UTF-8 bytes, never with "?" standing for a
// letter. Names below a folder, and folders the program was not given, get no alias.
TEST(SpecialFolders, AreHandedOutInTheCodePageOrUnderAnAlias) {
  for (const FolderName& c : kFolderNames) {
    TempDir dir;
    const fs::path folder = dir / c.native;
    const std::string alias = S(dir.path()) + "/" + c.ansi;
    char path[MAX_PATH];
    platform::SetSpecialFolder(platform::SpecialFolder::kDesktop, folder);
    // Temp lies inside the desktop folder, so its path carries the same alias.
    platform::SetSpecialFolder(platform::SpecialFolder::kTemp, folder / "temp");
    ASSERT_TRUE(SHGetSpecialFolderPathA(0, path, CSIDL_DESKTOPDIRECTORY, TRUE)) << c.what;
    EXPECT_EQ(std::string(path), alias) << c.what;
    EXPECT_TRUE(fs::is_directory(folder)) << c.what;
    // The length excludes the terminator: the alias plus "/temp/", six characters.
    EXPECT_EQ(GetTempPathA(MAX_PATH, path), alias.size() + 6) << c.what;
    EXPECT_EQ(std::string(path), alias + "/temp/") << c.what;

    // Every 8-bit call reads the alias as the folder, with either separator.
    HANDLE file = CreateFileA((alias + "\\note.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.what;
    CloseHandle(file);
    EXPECT_TRUE(fs::exists(folder / "note.txt")) << c.what;
    ASSERT_TRUE(CreateDirectoryA((alias + "/lists").c_str(), nullptr)) << c.what;
    ASSERT_TRUE(MoveFileA((alias + "/note.txt").c_str(), (alias + "/lists/kept.txt").c_str())) << c.what;
    EXPECT_TRUE(fs::exists(folder / "lists" / "kept.txt")) << c.what;
    // The full name is returned as given, alias kept; 15 is the length of "/lists/kept.txt".
    EXPECT_EQ(GetFullPathNameA((alias + "/lists/kept.txt").c_str(), MAX_PATH, path, nullptr),
              alias.size() + 15)
        << c.what;
    EXPECT_EQ(std::string(path), alias + "/lists/kept.txt") << c.what;

    // A search finds the program's own names and passes over a name below the alias
    // that has no 8-bit form.
    WriteBytes(folder / "lists" / "\u03a9.txt", "");
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA((alias + "/lists/*").c_str(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE) << c.what;
    std::set<std::string> found;
    do found.insert(data.cFileName);
    while (FindNextFileA(search, &data));
    FindClose(search);
    EXPECT_EQ(found, (std::set<std::string>{".", "..", "kept.txt"})) << c.what;
    // The overrides are reset so each case, and later tests, start from the default folders.
    platform::SetSpecialFolder(platform::SpecialFolder::kDesktop, {});
    platform::SetSpecialFolder(platform::SpecialFolder::kTemp, {});
  }

  // A folder the program was not given keeps its name: its alias is a name of its own.
  TempDir dir;
  // This folder was not handed to the program, so its "%XX" spelling is no alias: it reads as
  // missing, is created as a separate folder, and the real folder stays empty.
  fs::create_directory(dir / "\u0436");
  const std::string lookalike = S(dir.path()) + "/%D0%B6";
  EXPECT_EQ(GetFileAttributesA(lookalike.c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_TRUE(CreateDirectoryA(lookalike.c_str(), nullptr));
  EXPECT_TRUE(fs::is_directory(dir / "%D0%B6"));
  EXPECT_TRUE(fs::is_empty(dir / "\u0436"));
}

// A state root named beyond the code page can hold the user's state: its folders leave
// under its alias, and a file made through the alias is in the root.
TEST(SpecialFolders, LieUnderAStateRootNamedBeyondTheCodePage) {
  const std::string previous = std::getenv("PELLIX_HOME");
  for (const FolderName& c : kFolderNames) {
    TempDir dir;
    // The state root's name carries the case's letters. An empty StateRootProblem means the root
    // was accepted.
    setenv("PELLIX_HOME", (dir / c.native / "state").c_str(), 1);
    EXPECT_EQ(platform::StateRootProblem(), "") << c.what;
    char path[MAX_PATH];
    ASSERT_TRUE(SHGetSpecialFolderPathA(0, path, CSIDL_APPDATA, TRUE)) << c.what;
    // Only the folder named with non-code-page letters is aliased; "state/AppData" below it stays
    // plain.
    const std::string appData = S(dir.path()) + "/" + c.ansi + "/state/AppData";
    EXPECT_EQ(std::string(path), appData) << c.what;
    // Creating through the alias with a backslash lands in the real root.
    ASSERT_TRUE(CreateDirectoryA((appData + "\\Pellix").c_str(), nullptr)) << c.what;
    EXPECT_TRUE(fs::is_directory(platform::StateRoot() / "AppData" / "Pellix")) << c.what;
  }
  // PELLIX_HOME is put back so later tests use the usual state root.
  setenv("PELLIX_HOME", previous.c_str(), 1);
}

TEST(PathNames, TempEndsInOneSeparatorAndLongAndShortAreThePathItself) {
  char buffer[MAX_PATH];
  const DWORD length = GetTempPathA(MAX_PATH, buffer);
  ASSERT_GT(length, 0u);
  // The temp path ends in exactly one separator.
  EXPECT_EQ(std::string(buffer), S(platform::StateRoot() / "Temp") + "/");
  // With a 3-byte buffer the call returns length + 1, the size including the terminator.
  EXPECT_EQ(GetTempPathA(3, buffer), length + 1) << "too small: the size needed";

  TempDir dir;
  WriteBytes(dir / "long name.txt", "");
  const std::string name = S(dir / "long name.txt");
  std::string same = name;
  // Source and destination are the same buffer, sized for the terminator. The result is the length
  // without the terminator, and the text is left as it was.
  EXPECT_EQ(GetShortPathNameA(same.c_str(), same.data(), static_cast<DWORD>(same.size() + 1)), name.size());
  EXPECT_EQ(same, name);
  EXPECT_EQ(GetLongPathNameA(name.c_str(), buffer, MAX_PATH), name.size());
  EXPECT_EQ(std::string(buffer), name);
  // A buffer too small gives the size needed with the terminator.
  EXPECT_EQ(GetLongPathNameA(name.c_str(), buffer, 4), name.size() + 1);
  // A missing file gives 0, and GetLastError reports FILE_NOT_FOUND.
  EXPECT_EQ(GetLongPathNameA(S(dir / "none").c_str(), buffer, MAX_PATH), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace

}  // namespace entries_test
