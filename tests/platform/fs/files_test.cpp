/*
 * Tests a Win32-style file layer on a POSIX file system: CreateFileA and CreateFileW dispositions,
 * access and share rules, reads, writes, seeks, planned failures, delete-on-close and
 * GetFullPathName. Results are checked against the disk through std::filesystem, stat and the test
 * helpers, and the last error is checked after nearly every call. Table-driven suites cover
 * dispositions, share pairs and path resolution. Sharing between processes uses child roles
 * registered at static initialization and run through RunChild or StartChild, with marker files
 * ordering the parent and the child.
 */
#include "platform/fs/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/test_env.h"
#include "platform/base/errors.h"
#include "platform/base/faults.h"

namespace files_test {

namespace {

namespace fs = std::filesystem;
using pellix_test::TempDir;

// Wraps CreateFileA with no security attributes and no template, always adding
// FILE_ATTRIBUTE_NORMAL; the default disposition only opens a file that already exists.
HANDLE Open(const fs::path& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING,
            DWORD flags = 0) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags | FILE_ATTRIBUTE_NORMAL, 0);
}

// Closes a handle at the end of a scope.
struct Handle {
  // Accepts a failed open as well, since the destructor skips INVALID_HANDLE_VALUE.
  explicit Handle(HANDLE h) : h(h) {}
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  HANDLE h;
};

// exists seeds the file with "old" before the open; lastError is the expected code even when the
// open succeeds.
struct DispositionCase {
  const char* name;
  DWORD disposition;
  bool exists;
  bool opens;
  DWORD lastError;
  const char* contentAfter;  // null: no file afterwards
};

class Dispositions : public ::testing::TestWithParam<DispositionCase> {};

TEST_P(Dispositions, OpenCreateOrTruncateAsAsked) {
  const DispositionCase& c = GetParam();
  TempDir dir;
  const fs::path file = dir / "f.txt";
  if (c.exists) pellix_test::WriteBytes(file, "old");
  // Presetting 12345 proves that a successful open sets the last error itself rather than leaving
  // an earlier value behind.
  SetLastError(12345);
  Handle h(Open(file, GENERIC_READ | GENERIC_WRITE, 0, c.disposition));
  EXPECT_EQ(h.h != INVALID_HANDLE_VALUE, c.opens);
  EXPECT_EQ(GetLastError(), c.lastError);
  if (c.contentAfter) {
    EXPECT_EQ(pellix_test::ReadBytes(file), c.contentAfter);
  } else {
    EXPECT_FALSE(fs::exists(file));
  }
}

// CREATE_ALWAYS and OPEN_ALWAYS succeed on an existing file but still report ERROR_ALREADY_EXISTS;
// only CREATE_ALWAYS and TRUNCATE_EXISTING empty it. The value 9 is no disposition, so it is
// refused and the file keeps "old". The name lambda turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Files, Dispositions,
    ::testing::Values(
        DispositionCase{"CreateNewMissing", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"CreateNewExisting", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        DispositionCase{"CreateAlwaysMissing", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"CreateAlwaysExisting", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        DispositionCase{"OpenExistingMissing", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        DispositionCase{"OpenExistingExisting", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        DispositionCase{"OpenAlwaysMissing", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        DispositionCase{"OpenAlwaysExisting", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        DispositionCase{"TruncateMissing", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        DispositionCase{"TruncateExisting", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        DispositionCase{"Unknown", 9, true, false, ERROR_INVALID_PARAMETER, "old"}),
    [](const auto& info) { return std::string(info.param.name); });

// A link that leads nowhere is followed as any link is: the file is made where it
// points (such a link once sent the open round for ever).
TEST(Files, CreatingThroughALinkThatLeadsNowhereMakesItsTarget) {
  // Both creating dispositions are tried, each in a fresh folder, with the link made before its
  // target exists.
  for (DWORD disposition : {DWORD{CREATE_ALWAYS}, DWORD{OPEN_ALWAYS}}) {
    TempDir dir;
    fs::create_symlink(dir / "target.txt", dir / "link.txt");
    SetLastError(12345);
    Handle h(Open(dir / "link.txt", GENERIC_READ | GENERIC_WRITE, 0, disposition));
    ASSERT_NE(h.h, INVALID_HANDLE_VALUE) << disposition;
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << disposition;
    EXPECT_TRUE(fs::is_regular_file(dir / "target.txt")) << disposition;
  }
}

TEST(Files, NewFilesArePrivateToTheUser) {
  TempDir dir;
  // A zero umask makes the file mode show exactly what the layer asks for, and the mask is
  // restored before any assertion can leave the test early.
  const mode_t old = umask(0);
  Handle h(Open(dir / "new", GENERIC_WRITE, 0, CREATE_NEW));
  umask(old);
  ASSERT_NE(h.h, INVALID_HANDLE_VALUE);
  struct stat info {};
  ASSERT_EQ(stat((dir / "new").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(Files, MissingFolderFolderAsFileAndBadNames) {
  TempDir dir;
  SetLastError(0);
  // The parent folder "no" is missing, which reports ERROR_PATH_NOT_FOUND rather than a missing
  // file.
  EXPECT_EQ(Open(dir / "no" / "f", GENERIC_READ, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(Open(dir.path(), GENERIC_READ, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Open("", GENERIC_READ, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  const char16_t loneSurrogate[] = {u'a', 0xD800, u'b', 0};
  // The unpaired surrogate cannot be turned into UTF-8, so the name itself is rejected.
  EXPECT_EQ(CreateFileW(loneSurrogate, GENERIC_READ, 0, nullptr, CREATE_ALWAYS, 0, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
  // "t" does not exist, yet the result is ERROR_INVALID_PARAMETER: truncating with read-only
  // access is refused before the file is looked up.
  EXPECT_EQ(Open(dir / "t", GENERIC_READ, 0, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Files, BackslashesSeparateFoldersAndWideNamesAreUtf8OnDisk) {
  TempDir dir;
  fs::create_directory(dir / "sub");
  const std::string name = dir.path().string() + "\\sub\\caf\xE9.txt";  // 8-bit, ANSI code page
  Handle h(Open(name, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW));
  ASSERT_NE(h.h, INVALID_HANDLE_VALUE);
  // The 0xE9 byte was converted from the ANSI code page into the two UTF-8 bytes on disk.
  EXPECT_TRUE(fs::exists(dir / "sub" / "caf\xC3\xA9.txt"));
  std::u16string wide = fs::path(dir.path()).u16string() + u"/sub/caf\u00E9.txt";
  // The writer shares reading and this reader shares writing, so the second open succeeds only if
  // the wide name reaches the same file.
  Handle again(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, 0));
  EXPECT_NE(again.h, INVALID_HANDLE_VALUE);
}

TEST(Files, ReadWriteSeekSizeAndCut) {
  TempDir dir;
  Handle h(Open(dir / "f", GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW));
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(h.h, "hello world", 11, &done, nullptr));
  EXPECT_EQ(done, 11u);
  EXPECT_EQ(GetFileSize(h.h, nullptr), 11u);
  // Five bytes back from the end of an 11-byte file is offset 6, where "world" starts.
  EXPECT_EQ(SetFilePointer(h.h, -5, nullptr, FILE_END), 6u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(h.h, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(std::string(buffer, done), "world");
  ASSERT_TRUE(ReadFile(h.h, buffer, sizeof buffer, &done, nullptr));  // at the end: success, nothing
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(SetFilePointer(h.h, 5, nullptr, FILE_BEGIN), 5u);
  // Cutting at offset 5 leaves "hello"; the flush comes before the file is read again by path.
  ASSERT_TRUE(SetEndOfFile(h.h));
  EXPECT_TRUE(FlushFileBuffers(h.h));
  EXPECT_EQ(pellix_test::ReadBytes(dir / "f"), "hello");
  // Before the start: refused, the pointer stays.
  EXPECT_EQ(SetFilePointer(h.h, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h.h, 0, nullptr, FILE_CURRENT), 5u);
  // Positions beyond 4 GiB need the high part.
  LONG high = 1;
  // High part 1 and low part 2 ask for offset 4294967298; the low part is returned and the high
  // part written back.
  EXPECT_EQ(SetFilePointer(h.h, 2, &high, FILE_BEGIN), 2u);
  EXPECT_EQ(high, 1);
  // With no high-part pointer the current offset above 4 GiB cannot be reported, so the call
  // fails.
  EXPECT_EQ(SetFilePointer(h.h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Move method 7 is not one of FILE_BEGIN, FILE_CURRENT or FILE_END.
  EXPECT_EQ(SetFilePointer(h.h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(Files, AccessRightsOfTheHandleAreEnforced) {
  TempDir dir;
  pellix_test::WriteBytes(dir / "f", "abc");
  // done starts at 7 so the check can show that a refused write resets it to 0.
  DWORD done = 7;
  char buffer[4];
  {
    Handle reader(Open(dir / "f", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
    EXPECT_FALSE(WriteFile(reader.h, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(done, 0u);
    EXPECT_FALSE(SetEndOfFile(reader.h));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  // The reader's scope has ended by now; otherwise this open, which shares nothing, would clash
  // with it.
  Handle writer(Open(dir / "f", GENERIC_WRITE, 0));
  EXPECT_FALSE(ReadFile(writer.h, buffer, 3, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  Handle appender(Open(dir / "f", FILE_APPEND_DATA, FILE_SHARE_WRITE | FILE_SHARE_READ));
  EXPECT_EQ(appender.h, INVALID_HANDLE_VALUE);  // the writer shares nothing
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
}

TEST(Files, AppendOnlyAccessWritesAtTheEnd) {
  TempDir dir;
  pellix_test::WriteBytes(dir / "f", "abc");
  Handle h(Open(dir / "f", FILE_APPEND_DATA, 0));
  ASSERT_NE(h.h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  // The seek to the start is ignored for writing: with append-only access "de" still lands after
  // "abc".
  SetFilePointer(h.h, 0, nullptr, FILE_BEGIN);
  ASSERT_TRUE(WriteFile(h.h, "de", 2, &done, nullptr));
  EXPECT_EQ(pellix_test::ReadBytes(dir / "f"), "abcde");
}

TEST(Files, ClosedAndForeignHandlesAreInvalid) {
  TempDir dir;
  HANDLE h = Open(dir / "f", GENERIC_READ, 0, CREATE_NEW);
  ASSERT_TRUE(CloseHandle(h));
  DWORD done = 0;
  char c;
  EXPECT_FALSE(ReadFile(h, &c, 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GetFileSize(INVALID_HANDLE_VALUE, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // The null handle is rejected as well.
  EXPECT_FALSE(FlushFileBuffers(0));
}

TEST(Files, PlannedFailuresComeFirst) {
  TempDir dir;
  // The planned failure is applied before any file work, so no file is created; the next open then
  // succeeds normally.
  platform::faults::FailNext("CreateFileA", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(Open(dir / "f", GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(fs::exists(dir / "f"));
  Handle h(Open(dir / "f", GENERIC_WRITE, 0, CREATE_ALWAYS));
  ASSERT_NE(h.h, INVALID_HANDLE_VALUE);
  platform::faults::FailNext("WriteFile", 1, ERROR_DISK_FULL);
  DWORD done = 9;
  EXPECT_FALSE(WriteFile(h.h, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  // A planned write failure reports zero bytes written and leaves the file empty.
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(pellix_test::ReadBytes(dir / "f"), "");
}

TEST(Files, DeleteOnCloseRemovesTheFileWithItsHandle) {
  TempDir dir;
  // FILE_SHARE_DELETE goes with the delete-on-close flag; the file stays visible until the handle
  // closes.
  HANDLE h = Open(dir / "tmp", GENERIC_WRITE, FILE_SHARE_DELETE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(fs::exists(dir / "tmp"));
  CloseHandle(h);
  EXPECT_FALSE(fs::exists(dir / "tmp"));
}

// ---- sharing ----

struct ShareCase {
  // The first open's access and share, the second open's access and share, and whether the second
  // open must succeed.
  DWORD access1, share1, access2, share2;
  bool secondOpens;
};

class Sharing : public ::testing::TestWithParam<ShareCase> {};

// Short names keep the sharing table readable.
constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;

TEST_P(Sharing, SecondHandleInThisProcess) {
  const ShareCase& c = GetParam();
  TempDir dir;
  pellix_test::WriteBytes(dir / "f", "keep");
  Handle first(Open(dir / "f", c.access1, c.share1));
  ASSERT_NE(first.h, INVALID_HANDLE_VALUE);
  Handle second(Open(dir / "f", c.access2, c.share2));
  EXPECT_EQ(second.h != INVALID_HANDLE_VALUE, c.secondOpens);
  if (!c.secondOpens) {
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  }
}

// A second open succeeds only when each handle's share mode allows the other's access. {R, SW, W,
// SR} opens because write is shared one way and read the other, while {W, SR, R, SR} fails because
// the second shares no writing with the first writer. Handles with zero access never clash, and
// DELETE access needs FILE_SHARE_DELETE from the holder.
INSTANTIATE_TEST_SUITE_P(Files, Sharing,
                         ::testing::Values(ShareCase{R, SR, R, SR, true}, ShareCase{R, 0, R, SRW, false},
                                           ShareCase{R, SRW, R, 0, false}, ShareCase{R, SR, W, SRW, false},
                                           ShareCase{R, SW, W, SR, true}, ShareCase{W, SR, R, SW, true},
                                           ShareCase{W, SR, R, SR, false}, ShareCase{RW, SRW, RW, SRW, true},
                                           ShareCase{RW, SR, R, SRW, true}, ShareCase{R, SR, RW, SRW, false},
                                           ShareCase{0, 0, RW, 0, true}, ShareCase{RW, 0, 0, 0, true},
                                           ShareCase{R, SRW, DELETE, SRW, false},
                                           ShareCase{R, SRW | FILE_SHARE_DELETE, DELETE, SRW, true}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Files, RefusedCreateAlwaysLeavesTheFileAlone) {
  TempDir dir;
  pellix_test::WriteBytes(dir / "f", "precious");
  Handle holder(Open(dir / "f", GENERIC_READ, FILE_SHARE_READ));
  // The sharing check comes before truncation, so the refused open leaves "precious" intact.
  EXPECT_EQ(Open(dir / "f", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(pellix_test::ReadBytes(dir / "f"), "precious");
}

TEST(Files, ClosingTheHolderLiftsTheRefusal) {
  TempDir dir;
  pellix_test::WriteBytes(dir / "f", "x");
  // The holder shares nothing, so even a reader that shares everything is refused until it closes.
  HANDLE holder = Open(dir / "f", GENERIC_WRITE, 0);
  EXPECT_EQ(Open(dir / "f", GENERIC_READ, SRW), INVALID_HANDLE_VALUE);
  CloseHandle(holder);
  Handle after(Open(dir / "f", GENERIC_READ, SRW));
  EXPECT_NE(after.h, INVALID_HANDLE_VALUE);
}

// Child roles: "open" tries access/share on a file and answers 0 when it opened,
// 32 on a sharing violation; "hold" keeps a file open until a second file appears.
const bool kRoles = [] {
  // The immediately invoked lambda registers both roles during static initialization, before any
  // test starts a child; kRoles exists only to run it. On failure the role exits with the last
  // error code.
  pellix_test::RegisterChildRole("fs-open", [](const std::vector<std::string>& args) {
    HANDLE h = Open(args.at(0), std::stoul(args.at(1)), std::stoul(args.at(2)));
    if (h != INVALID_HANDLE_VALUE) return 0;
    return static_cast<int>(GetLastError());
  });
  // Arguments are the file, access, share, the ready marker and the release marker. The ready
  // marker is written only after the open succeeds; the loop then waits up to 3000 times 10 ms for
  // the release marker, and the handle is released when the child exits.
  pellix_test::RegisterChildRole("fs-hold", [](const std::vector<std::string>& args) {
    HANDLE h = Open(args.at(0), std::stoul(args.at(1)), std::stoul(args.at(2)));
    if (h == INVALID_HANDLE_VALUE) return 1;
    pellix_test::WriteBytes(args.at(3), "held");
    for (int i = 0; i < 3000 && !fs::exists(args.at(4)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 0;
  });
  return true;
}();

// Returns the child's exit code: 0 when it opened the file, otherwise its last error.
int TryInChild(const fs::path& file, DWORD access, DWORD share) {
  return pellix_test::RunChild("fs-open", {file.string(), std::to_string(access), std::to_string(share)});
}

TEST(Files, SharingHoldsBetweenProcesses) {
  TempDir dir;
  pellix_test::WriteBytes(dir / "f", "x");
  {
    Handle mine(Open(dir / "f", GENERIC_READ, FILE_SHARE_READ));
    // The local handle reads and shares reading, so a reading child opens while a writing child is
    // refused.
    EXPECT_EQ(TryInChild(dir / "f", GENERIC_READ, SRW), 0);
    EXPECT_EQ(TryInChild(dir / "f", GENERIC_WRITE, SRW), static_cast<int>(ERROR_SHARING_VIOLATION));
  }
  // After the local handle closes, the same write request from a child succeeds.
  EXPECT_EQ(TryInChild(dir / "f", GENERIC_WRITE, SRW), 0);
}

TEST(Files, AFileHeldByAnotherProcessIsRefusedUntilItEnds) {
  TempDir dir;
  pellix_test::WriteBytes(dir / "f", "x");
  const int child =
      pellix_test::StartChild("fs-hold", {(dir / "f").string(), std::to_string(GENERIC_WRITE), "0",
                                          (dir / "ready").string(), (dir / "release").string()});
  // Polls up to 30 seconds for the child to report that it holds the file.
  for (int i = 0; i < 3000 && !fs::exists(dir / "ready"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(dir / "ready"));
  EXPECT_EQ(Open(dir / "f", GENERIC_READ, SRW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  // The release marker ends the child's wait; once WaitChild sees it exit, its claim on the file
  // is gone.
  pellix_test::WriteBytes(dir / "release", "go");
  EXPECT_EQ(pellix_test::WaitChild(child), 0);
  Handle after(Open(dir / "f", GENERIC_READ, SRW));
  EXPECT_NE(after.h, INVALID_HANDLE_VALUE);
}

// ---- full path names ----

struct FullPathCase {
  const char* name;
  const char* expected;  // "~" stands for the current folder
  // With no file part, GetFullPathNameA must also leave filePart null.
  const char* filePart;  // null: none
};

class FullPaths : public ::testing::TestWithParam<FullPathCase> {};

TEST_P(FullPaths, ResolveByTheText) {
  const FullPathCase& c = GetParam();
  std::string expected = c.expected;
  // Replaces the leading "~" with the current folder so relative names can be written in the
  // table.
  if (expected[0] == '~') expected = fs::current_path().string() + expected.substr(1);
  char buffer[1024];
  char* filePart = nullptr;
  DWORD length = GetFullPathNameA(c.name, sizeof buffer, buffer, &filePart);
  // The returned length excludes the terminator, so it gives exactly the resolved text.
  EXPECT_EQ(std::string(buffer, length), expected);
  if (c.filePart) {
    ASSERT_NE(filePart, nullptr);
    EXPECT_STREQ(filePart, c.filePart);
  } else {
    EXPECT_EQ(filePart, nullptr);
  }
}

// "." and ".." are resolved by text alone, backslashes become slashes, a trailing separator is
// kept and yields no file part, ".." at the root stays at the root, a relative name joins the
// current folder, and repeated slashes collapse.
INSTANTIATE_TEST_SUITE_P(Files, FullPaths,
                         ::testing::Values(FullPathCase{"/a/b/../c/./d.txt", "/a/c/d.txt", "d.txt"},
                                           FullPathCase{"\\a\\b\\", "/a/b/", nullptr},
                                           FullPathCase{"/../..", "/", nullptr},
                                           FullPathCase{"x.txt", "~/x.txt", "x.txt"},
                                           FullPathCase{"//a///b", "/a/b", "b"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(Files, FullPathBufferTooSmallAsksForTheSize) {
  char16_t buffer[8] = {u'z', u'z', u'z', u'z'};
  char16_t* filePart = buffer;
  // "/abcd" needs five characters plus a terminator, so with room for 4 the call returns 6, leaves
  // the buffer untouched and clears filePart.
  EXPECT_EQ(GetFullPathNameW(u"/abcd", 4, buffer, &filePart), 6u);
  EXPECT_EQ(buffer[0], u'z');
  EXPECT_EQ(filePart, nullptr);
  // Five slots hold "/abc" and its terminator; the return is the length without the terminator,
  // and filePart points past the slash.
  EXPECT_EQ(GetFullPathNameW(u"/abc", 5, buffer, &filePart), 4u);
  EXPECT_EQ(std::u16string(buffer), u"/abc");
  EXPECT_EQ(filePart, buffer + 1);
  // An empty name returns 0 and sets ERROR_INVALID_NAME, even with no buffer given.
  EXPECT_EQ(GetFullPathNameA("", 0, nullptr, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

}  // namespace

}  // namespace files_test
