/*
 * Tests the cabinet reading layer beneath the archive facade. It covers the stream manager, which
 * publishes memory streams under generated names and binds them to numeric handles for seeking and
 * reading, and the formatting of FDI error records as text. It also covers TQVCabReader's listing
 * and extraction, including a copy hook that skips members by clearing their target, cabinet sets
 * where one member continues into the next cabinet, a set whose next link rings back to the first,
 * a lent open handle for the first cabinet, stopping after the first cabinet, and the abort when
 * the next cabinet is missing.
 */
#include "support/cab_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/test_env.h"
#include "platform/base/errors.h"
#include "platform/cab/cabinet_maker.h"
#include "platform/fs/files.h"

namespace cab_reader_test {

namespace {

namespace fs = std::filesystem;
using pellix_test::ReadFile;
using pellix_test::WriteFile;

TEST(StreamManager, NamesNeverRepeatAndReadsStopAtTheStreamEnd) {
  TMemoryStream stream;
  stream.Write("0123456789", 10);
  // Publishing the same stream twice still gives two names: "Stream_" followed by a counter, the
  // second one higher by one.
  std::string first = StreamMan().Publish(&stream);
  std::string second = StreamMan().Publish(&stream);
  EXPECT_EQ(first.rfind("Stream_", 0), 0u);
  EXPECT_EQ(std::stoi(second.substr(7)), std::stoi(first.substr(7)) + 1);
  StreamMan().Withdraw(second);
  EXPECT_FALSE(StreamMan().IsPublished(second));

  // After Bind, Seek and Read address the stream by the handle 4000. Seeking to 7 from the start
  // leaves 10 - 7 = 3 bytes, so an 8-byte read returns 3, and the next read returns 0 at the end.
  StreamMan().Bind(first, 4000);
  char buffer[8] = {};
  EXPECT_EQ(StreamMan().Seek(4000, 7, 0), 7);
  EXPECT_EQ(StreamMan().Read(4000, buffer, 8), 3);
  EXPECT_EQ(std::string(buffer, 3), "789");
  EXPECT_EQ(StreamMan().Read(4000, buffer, 8), 0);
  // StreamMan() is shared across tests, so both the binding and the name are removed.
  StreamMan().Unbind(4000);
  EXPECT_FALSE(StreamMan().IsBound(4000));
  StreamMan().Withdraw(first);
}

TEST(CabinetErrors, MessageCarriesTheOperationAndTheSystemText) {
  // The code is appended as four hex digits. An unknown code such as 99 gives the generic "FDI
  // error [0x0063]", and a FALSE error flag drops the code entirely.
  EXPECT_EQ(CabinetErrorText(ERF{FDIERROR_CORRUPT_CABINET, 0, TRUE}), "Cabinet file is corrupt [0x0004]");
  EXPECT_EQ(CabinetErrorText(ERF{99, 0, TRUE}), "FDI error [0x0063]");
  EXPECT_EQ(CabinetErrorText(ERF{FDIERROR_CORRUPT_CABINET, 0, FALSE}), "FDI error");
  // The system message between the two parts varies, so only the operation prefix and the trailing
  // Win32 code 5 are checked.
  std::string withSystem =
      CabinetErrorText(ERF{FDIERROR_TARGET_FILE, static_cast<int>(ERROR_ACCESS_DENIED), TRUE});
  EXPECT_EQ(withSystem.rfind("Failure writing to target file [0x0008].\r\n", 0), 0u) << withSystem;
  EXPECT_EQ(withSystem.substr(withSystem.size() - 10), " [0x0005].");
}

TEST(CabReader, ListingReportsEveryEntryAndRejectsOtherFiles) {
  pellix_test::TempDir dir;
  WriteFile(dir / "a.cab", pellix_test::StoredCabinet({{"one.txt", "1"}, {"sub\\two.txt", "22"}}));
  WriteFile(dir / "b.cab", "no cabinet");
  TQVCabReader reader;
  std::vector<std::pair<std::string, std::uint32_t>> seen;
  auto collect = [&](void*, const std::string& name, const TCabFileEntry& entry, bool&) {
    seen.emplace_back(name, entry.size);
  };
  EXPECT_TRUE(reader.EnumerateFiles((dir / "a.cab").string(), collect, nullptr));
  // Entries come in cabinet order with their stored backslash names and sizes.
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint32_t>>{{"one.txt", 1}, {"sub\\two.txt", 2}}));
  EXPECT_FALSE(reader.EnumerateFiles((dir / "b.cab").string(), collect, nullptr));
  // A file that is no cabinet gives false, while a missing file throws EOSError.
  EXPECT_THROW(reader.EnumerateFiles((dir / "absent.cab").string(), collect, nullptr), EOSError);
}

TEST(CabReader, HookThatBlanksAllButOneWritesOnlyThatFile) {
  pellix_test::TempDir dir;
  WriteFile(dir / "a.cab",
            pellix_test::StoredCabinet({{"one.txt", "1"}, {"two.txt", "2"}, {"three.txt", "3"}}));
  TQVCabReader reader;
  // The hook gets each member name and a modifiable target path; an empty target skips the member.
  reader.OnCopyFile = [](const std::string& name, std::string& target) {
    if (name != "two.txt") target.clear();
  };
  reader.ExtractFiles((dir / "a.cab").string(), (dir / "out").string(), false);
  EXPECT_EQ(ReadFile(dir / "out" / "two.txt"), "2");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 1);
}

// Two cabinets whose second file continues from the first into the second.
void WriteSet(const fs::path& folder, const std::string& spanning, const std::string& secondNext) {
  // The first cabinet's folder holds "alpha" and the first 100 bytes of the spanning file, and
  // names b.cab as next.
  pellix_test::RawCabinet first;
  first.setID = 9;
  first.nextCabinet = "b.cab";
  first.folders = {"alpha" + spanning.substr(0, 100)};
  first.splitLastBlock = true;
  first.entries = {{"alpha.txt", 5, 0, 0}, {"span.bin", 300, 5, 0xFFFE}};
  pellix_test::RawCabinet second;
  second.setID = 9;
  second.iCabinet = 1;
  second.previousCabinet = "a.cab";
  second.nextCabinet = secondNext;
  // An empty secondNext ends the set, while "a.cab" links back to the first cabinet and forms a
  // ring.
  second.folders = {spanning.substr(100), "omega"};
  // 105 is the length of the first cabinet's folder data: 5 bytes of "alpha" plus 100 spanning
  // bytes.
  second.carriedIntoFirstBlock = 105;
  second.entries = {{"span.bin", 300, 5, 0xFFFD}, {"omega.txt", 5, 0, 1}};
  WriteFile(folder / "a.cab", pellix_test::BuildCabinet(first));
  WriteFile(folder / "b.cab", pellix_test::BuildCabinet(second));
}

TEST(CabReader, FollowsTheCabinetSetAndStopsAtARing) {
  pellix_test::TempDir dir;
  std::string spanning(300, 's');
  spanning[0] = 'S';
  // Both the ended set and the ring must extract each file once with the right bytes. Each gets
  // its own folder ("set" and "seta.cab").
  for (const char* next : {"", "a.cab"}) {
    fs::path folder = dir / (std::string("set") + next);
    WriteSet(folder, spanning, next);
    TQVCabReader reader;
    reader.ExtractFiles((folder / "a.cab").string(), (folder / "out").string(), false);
    EXPECT_EQ(ReadFile(folder / "out" / "alpha.txt"), "alpha");
    EXPECT_EQ(ReadFile(folder / "out" / "span.bin"), spanning);
    EXPECT_EQ(ReadFile(folder / "out" / "omega.txt"), "omega");
  }
}

// The lent first cabinet is read through its handle (its name is gone), from its start
// wherever the handle stood, and stays open; the set's next cabinet opens by name.
TEST(CabReader, LentCabinetIsReadThroughItsHandleAndStaysOpen) {
  pellix_test::TempDir dir;
  const std::string spanning(300, 'l');
  WriteSet(dir.path(), spanning, "");
  // The handle is advanced 4 bytes and the file is then renamed. The reader must therefore read
  // through the handle from the start, since the name a.cab no longer exists.
  HANDLE lent = CreateFileA((dir / "a.cab").string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  ASSERT_NE(lent, INVALID_HANDLE_VALUE);
  char head[4] = {};
  DWORD done = 0;
  ASSERT_TRUE(::ReadFile(lent, head, sizeof head, &done, nullptr));
  fs::rename(dir / "a.cab", dir / "moved.cab");
  TQVCabReader reader;
  reader.ExtractFiles((dir / "a.cab").string(), (dir / "out").string(), false, lent);
  EXPECT_EQ(ReadFile(dir / "out" / "alpha.txt"), "alpha");
  EXPECT_EQ(ReadFile(dir / "out" / "span.bin"), spanning);
  EXPECT_EQ(ReadFile(dir / "out" / "omega.txt"), "omega");
  // Seeking and reading the signature again shows the reader left the handle open. The test closes
  // it itself.
  EXPECT_EQ(SetFilePointer(lent, 0, nullptr, FILE_BEGIN), 0u);
  EXPECT_TRUE(::ReadFile(lent, head, sizeof head, &done, nullptr));
  EXPECT_EQ(std::string(head, done), "MSCF");
  EXPECT_TRUE(CloseHandle(lent));
}

TEST(CabReader, OnlyFirstStopsAfterTheFirstCabinet) {
  pellix_test::TempDir dir;
  WriteSet(dir.path(), std::string(300, 'x'), "");
  TQVCabReader reader;
  // The third argument stops after the first cabinet. span.bin starts there and is created, so
  // only its existence is checked, while omega.txt is never reached.
  reader.ExtractFiles((dir / "a.cab").string(), (dir / "out").string(), true);
  EXPECT_TRUE(fs::exists(dir / "out" / "span.bin"));
  EXPECT_FALSE(fs::exists(dir / "out" / "omega.txt"));
}

TEST(CabReader, MissingNextCabinetRaisesTheAbort) {
  pellix_test::TempDir dir;
  WriteSet(dir.path(), std::string(300, 'x'), "");
  // Without b.cab, the continuation of span.bin cannot be opened.
  fs::remove(dir / "b.cab");
  TQVCabReader reader;
  try {
    reader.ExtractFiles((dir / "a.cab").string(), (dir / "out").string(), false);
    FAIL() << "no exception";
  } catch (const EQVCabinet& error) {
    // The missing cabinet surfaces as a user abort with HasError set.
    EXPECT_EQ(error.ErrorCode, FDIERROR_USER_ABORT);
    EXPECT_TRUE(error.HasError);
  }
}

}  // namespace

}  // namespace cab_reader_test
