#include "data/data_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include "data/identities.h"
#include "data/ignore_lists.h"
#include "data/list_fixture.h"
#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/text.h"
#include "platform/classlib/exceptions.h"
#include "platform/fs/entries.h"
#include "platform/fs/files.h"

namespace data_items_test {

namespace {

std::string Int32Bytes(std::int32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
  return bytes;
}

// What a load of each kind of list gives: whether it took the file, the records it
// took, and whether a save after one more record was made.
struct TListLoad {
  bool loaded;
  int count;
  bool saved;
};

std::int32_t Count32(const std::string& bytes, std::size_t at) {
  std::int32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}

// Each kind of list file: Make saves a list of records and answers where its record
// count is in the file; Load loads it anew, adds a record and saves.
struct TListKind {
  const char* file;
  std::function<std::size_t()> make;
  std::function<TListLoad()> load;
};

class DataItemsTest : public ListTest {
 protected:
  // A bookmark list of three bookmarks and two folder names, saved once.
  std::string SaveSampleBookmarks() {
    TBookmarkItems list;
    list.Strings.Add(u"Folder \u00e9");
    list.Strings.Add(u"");
    for (int i = 0; i < 3; ++i) {
      auto* item = AddForm<TBookmarkItem>(list, u"http://site" + std::u16string(1, u'a' + i) + u".com/");
      item->IntValue = i - 1;
      item->VaultID = static_cast<WORD>(i);
      item->Date = 45000.0 + i;
      item->AddField(Field(u"user", u"u", u"name\r\n\r\nend", true));
    }
    EXPECT_TRUE(list.SaveToFile());
    return FileBytes(kBookmarksFile);
  }
  std::vector<TListKind> ListKinds();
};

TEST_F(DataItemsTest, EmptyListsHaveTheirMagicAndCounts) {
  struct Case {
    std::unique_ptr<TDataItems> list;
    std::string file;
    std::string bytes;
  };
  Case cases[] = {
      {std::make_unique<TVaultItems>(), kVaultsFile, std::string("FFw\x0A", 4) + Int32Bytes(0)},
      {std::make_unique<THistoryItems>(), kHistoryFile, std::string("FF\x1A\x04", 4) + Int32Bytes(0)},
      {std::make_unique<TPasswordItems>(), kPasswordsFile, std::string("FFw\x07", 4) + Int32Bytes(0)},
      {std::make_unique<TBookmarkItems>(), kBookmarksFile,
       std::string("FF2\x0B", 4) + Int32Bytes(0) + Int32Bytes(0)},
  };
  for (Case& c : cases) {
    ASSERT_TRUE(c.list->SaveToFile()) << c.file;
    EXPECT_EQ(c.list->FilePath, PathOf(c.file));
    EXPECT_EQ(FileBytes(c.file), c.bytes) << c.file;
  }
}

// The layout around the enciphered parts is exact, and a list read back is written
// again byte for byte from its cached records.
TEST_F(DataItemsTest, ListFilesReadBackByteExact) {
  const std::string first = SaveSampleBookmarks();
  TBookmarkItems loaded;
  ASSERT_TRUE(loaded.LoadFromFile());
  ASSERT_EQ(loaded.Count(), 3);
  ASSERT_EQ(loaded.Strings.Count(), 2);
  EXPECT_EQ(loaded.Strings.Strings(0), u"Folder \u00e9");
  EXPECT_EQ(loaded.Strings.Strings(1), u"");

  // Walk the file: magic, string block, count, then each record's fixed fields.
  std::size_t at = 0;
  auto take = [&](std::size_t n) {
    std::string part = first.substr(at, n);
    at += n;
    return part;
  };
  auto takeInt = [&] {
    std::string b = take(4);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[i]);
    return static_cast<std::int32_t>(v);
  };
  EXPECT_EQ(take(4), std::string("FF2\x0B", 4));
  EXPECT_EQ(takeInt(), 2);
  take(static_cast<std::size_t>(takeInt()));
  EXPECT_EQ(takeInt(), 0);  // the empty folder name is stored empty
  EXPECT_EQ(takeInt(), 3);
  for (int i = 0; i < 3; ++i) {
    TFormItem* item = loaded.Form(i);
    EXPECT_EQ(take(2), std::string(1, static_cast<char>(i)) + '\0');
    double date = 0;
    std::string dateBytes = take(8);
    std::memcpy(&date, dateBytes.data(), 8);
    EXPECT_EQ(date, 45000.0 + i);
    EXPECT_EQ(takeInt(), i - 1);
    EXPECT_EQ(take(static_cast<std::size_t>(takeInt())), item->RecordText);
    EXPECT_EQ(item->URL(), u"http://site" + std::u16string(1, u'a' + i) + u".com/");
    EXPECT_EQ(item->Caption(), u"Caption of " + item->URL());
    item->DecodeFields();
    ASSERT_EQ(item->FieldCount(), 1);
    EXPECT_EQ(item->GetField(0)->Value, u"name\r\n\r\nend");
    EXPECT_TRUE(item->GetField(0)->Generated);
  }
  EXPECT_EQ(at, first.size());

  ASSERT_TRUE(loaded.SaveToFile());
  EXPECT_EQ(FileBytes(kBookmarksFile), first);
  EXPECT_EQ(FileBytes("bookmarks.bak"), first);
}

TEST_F(DataItemsTest, EachSaveKeepsOneBackupOfThePreviousFile) {
  THistoryItems list;
  ASSERT_TRUE(list.SaveToFile());
  const std::string empty = FileBytes(kHistoryFile);
  EXPECT_FALSE(Exists("history.bak"));
  AddForm<TFormItem>(list, u"http://one/");
  ASSERT_TRUE(list.SaveToFile());
  const std::string one = FileBytes(kHistoryFile);
  EXPECT_EQ(FileBytes("history.bak"), empty);
  AddForm<TFormItem>(list, u"http://two/");
  ASSERT_TRUE(SetFileAttributesA(PathOf("history.bak").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(list.SaveToFile());
  EXPECT_EQ(FileBytes("history.bak"), one);
  EXPECT_FALSE(Exists("history.pxd.tmp"));
  EXPECT_EQ(std::filesystem::status(PathOf(kHistoryFile)).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A damaged or foreign file loads what can be read whole, reports the failure, and is
// never overwritten: nothing on disk is lost.
TEST_F(DataItemsTest, DamagedFilesStopAtTheFirstBadRecordAndStayOnDisk) {
  const std::string good = SaveSampleBookmarks();
  std::filesystem::remove(PathOf("bookmarks.bak"));
  const std::size_t stringsEnd = 8 + 4 + (good[8] & 0xFF) + 4;  // after the second string
  const std::size_t firstItem = stringsEnd + 4;
  const std::size_t recordLength = static_cast<unsigned char>(good[firstItem + 14]) |
                                   static_cast<unsigned char>(good[firstItem + 15]) << 8;
  const std::size_t secondItem = firstItem + 18 + recordLength;
  auto replaced = [&](std::size_t at, std::string bytes) {
    std::string damaged = good;
    damaged.replace(at, bytes.size(), bytes);
    return damaged;
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty file", ""},
      {"cut inside the magic", good.substr(0, 3)},
      {"foreign magic", replaced(0, std::string("FF\x1A\x04", 4))},
      {"cut after the magic", good.substr(0, 4)},
      {"huge string count", replaced(4, Int32Bytes(0x7FFFFFFF))},
      {"negative string count", replaced(4, Int32Bytes(-1))},
      {"huge string length", replaced(8, Int32Bytes(0x7FFFFFF0))},
      {"cut inside the item count", good.substr(0, stringsEnd + 2)},
      {"huge item count", replaced(stringsEnd, Int32Bytes(0x7FFFFFFF))},
      {"negative item count", replaced(stringsEnd, Int32Bytes(-5))},
      {"cut inside the first date", good.substr(0, firstItem + 5)},
      {"negative record length", replaced(firstItem + 14, Int32Bytes(-2))},
      {"record longer than the file", replaced(firstItem + 14, Int32Bytes(0x10000000))},
      {"cut inside the second record", good.substr(0, secondItem + 30)},
      {"last byte missing", good.substr(0, good.size() - 1)},
  };
  for (const Case& c : cases) {
    pellix_test::WriteBytes(PathOf(kBookmarksFile), c.bytes);
    TBookmarkItems list;
    EXPECT_FALSE(list.LoadFromFile()) << c.what;
    EXPECT_TRUE(list.LoadFailed()) << c.what;
    // Nothing of a file that was not read whole joins the list.
    EXPECT_EQ(list.Count(), 0) << c.what;
    EXPECT_EQ(list.Strings.Count(), 0) << c.what;
    AddForm<TBookmarkItem>(list, u"http://new/");
    EXPECT_FALSE(list.SaveToFile()) << c.what;
    EXPECT_EQ(FileBytes(kBookmarksFile), c.bytes) << c.what;
    EXPECT_FALSE(Exists("bookmarks.bak")) << c.what;
  }
}

TEST_F(DataItemsTest, AMissingFileIsANewEmptyList) {
  TPasswordItems list;
  EXPECT_TRUE(list.LoadFromFile());
  EXPECT_FALSE(list.LoadFailed());
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.SaveToFile());
}

TEST_F(DataItemsTest, WithoutADataFolderNothingIsReadOrWritten) {
  DataFolder.clear();
  THistoryItems list;
  EXPECT_FALSE(list.LoadFromFile());
  EXPECT_FALSE(list.SaveToFile());
  EXPECT_TRUE(list.FilePath.empty());
}

TEST_F(DataItemsTest, ALockedFileIsNotLoadedAndNotOverwritten) {
  const std::string good = SaveSampleBookmarks();
  platform::test_clock::Freeze(0, 45000.0);
  HANDLE holder = CreateFileA(PathOf(kBookmarksFile).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, 0);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  TBookmarkItems list;
  EXPECT_FALSE(list.LoadFromFile());
  CloseHandle(holder);
  EXPECT_FALSE(list.SaveToFile());
  EXPECT_EQ(FileBytes(kBookmarksFile), good);
}

// A save that fails anywhere before the new file is complete leaves the previous
// file and the previous backup exactly as they were.
TEST_F(DataItemsTest, AFailedSaveLeavesFileAndBackupIntact) {
  struct Case {
    const char* operation;
    int count;
    DWORD error;
  };
  const Case cases[] = {
      {"CreateFileA", 2, ERROR_DISK_FULL},        {"WriteFile", 1, ERROR_DISK_FULL},
      {"FlushFileBuffers", 1, ERROR_WRITE_FAULT}, {"CreateHardLinkA", 1, ERROR_ACCESS_DENIED},
      {"MoveFileExA", 1, ERROR_ACCESS_DENIED},
  };
  THistoryItems list;
  AddForm<TFormItem>(list, u"http://first/");
  ASSERT_TRUE(list.SaveToFile());
  AddForm<TFormItem>(list, u"http://second/");
  ASSERT_TRUE(list.SaveToFile());
  const std::string file = FileBytes(kHistoryFile);
  const std::string backup = FileBytes("history.bak");
  AddForm<TFormItem>(list, u"http://third/");
  for (const Case& c : cases) {
    platform::faults::FailNext(c.operation, c.count, c.error);
    EXPECT_FALSE(list.SaveToFile()) << c.operation;
    EXPECT_EQ(FileBytes(kHistoryFile), file) << c.operation;
    EXPECT_EQ(FileBytes("history.bak"), backup) << c.operation;
    EXPECT_FALSE(Exists("history.pxd.tmp")) << c.operation;
    platform::faults::ClearAll();
  }
  EXPECT_TRUE(list.SaveToFile());
  THistoryItems reloaded;
  ASSERT_TRUE(reloaded.LoadFromFile());
  EXPECT_EQ(reloaded.Count(), 3);
}

// When the last step fails (a read-only file is not replaced) the file stays whole
// and no ".tmp" is left behind.
TEST_F(DataItemsTest, AFailedFinalRenameKeepsTheFileWhole) {
  THistoryItems list;
  AddForm<TFormItem>(list, u"http://first/");
  ASSERT_TRUE(list.SaveToFile());
  const std::string file = FileBytes(kHistoryFile);
  AddForm<TFormItem>(list, u"http://second/");
  ASSERT_TRUE(SetFileAttributesA(PathOf(kHistoryFile).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(list.SaveToFile());
  EXPECT_EQ(FileBytes(kHistoryFile), file);
  EXPECT_EQ(FileBytes("history.bak"), file);
  EXPECT_FALSE(Exists("history.pxd.tmp"));
  EXPECT_FALSE(Exists("history.bak.new"));
}

// A missing list file beside its backup is never taken for a new empty list: a whole
// copy is loaded, else the load fails and nothing is written over.
TEST_F(DataItemsTest, AMissingFileBesideACopyIsRecoveredOrRefused) {
  THistoryItems older;
  AddForm<TFormItem>(older, u"http://older/");
  ASSERT_TRUE(older.SaveToFile());
  const std::string olderBytes = FileBytes(kHistoryFile);
  AddForm<TFormItem>(older, u"http://newer/");
  ASSERT_TRUE(older.SaveToFile());
  const std::string newerBytes = FileBytes(kHistoryFile);
  struct Case {
    const char* what;
    std::string tmp;  // empty: none
    std::string bak;
    bool loads;
    int count;
  };
  const Case cases[] = {
      {"whole .tmp of a first save cut short", newerBytes, "", true, 2},
      {"whole .tmp beside the backup", newerBytes, olderBytes, true, 2},
      {"cut .tmp beside the backup", newerBytes.substr(0, 20), olderBytes, true, 1},
      {"only the backup", "", olderBytes, true, 1},
      {"cut .tmp of a first save: nothing was saved yet", newerBytes.substr(0, 20), "", true, 0},
      {"damaged backup only", "", olderBytes.substr(0, 9), false, 0},
  };
  for (const Case& c : cases) {
    for (const char* name : {kHistoryFile, "history.pxd.tmp", "history.bak"})
      std::filesystem::remove(PathOf(name));
    if (!c.tmp.empty()) pellix_test::WriteBytes(PathOf("history.pxd.tmp"), c.tmp);
    if (!c.bak.empty()) pellix_test::WriteBytes(PathOf("history.bak"), c.bak);
    THistoryItems list;
    EXPECT_EQ(list.LoadFromFile(), c.loads) << c.what;
    EXPECT_EQ(list.LoadFailed(), !c.loads) << c.what;
    EXPECT_EQ(list.Count(), c.count) << c.what;
    AddForm<TFormItem>(list, u"http://added/");
    EXPECT_EQ(list.SaveToFile(), c.loads) << c.what;
    if (!c.loads) {
      EXPECT_FALSE(Exists(kHistoryFile)) << c.what;
      EXPECT_EQ(FileBytes("history.bak"), c.bak) << c.what;
    }
  }
}

// The user hears once that a list could not be read and is not being kept, and which
// copy to go back to.
TEST_F(DataItemsTest, AnUnreadableListIsToldOnceWithItsBackup) {
  RecordingNotice notice;
  InstallListNotice(&notice);
  pellix_test::WriteBytes(PathOf(kPasswordsFile), "damaged");
  pellix_test::WriteBytes(PathOf("passwords.bak"), Int32Bytes(kPasswordsMagic) + Int32Bytes(0));
  for (int i = 0; i < 2; ++i) {
    TPasswordItems list;
    EXPECT_FALSE(list.LoadFromFile());
    EXPECT_FALSE(list.SaveToFile());
  }
  InstallListNotice(nullptr);
  ASSERT_EQ(notice.texts.size(), 1u);
  const std::string text(notice.texts[0].begin(), notice.texts[0].end());
  EXPECT_NE(text.find(PathOf(kPasswordsFile) + " could not be read"), std::string::npos) << text;
  EXPECT_NE(text.find("not being kept"), std::string::npos) << text;
  EXPECT_NE(text.find(PathOf("passwords.bak")), std::string::npos) << text;
  EXPECT_EQ(FileBytes(kPasswordsFile), "damaged");
}

// A save cut after the backup was made leaves the backup as a second name of the
// file; the next save goes through all the same.
TEST_F(DataItemsTest, ASaveAfterOneCutBetweenBackupAndRenameGoesThrough) {
  THistoryItems list;
  AddForm<TFormItem>(list, u"http://first/");
  ASSERT_TRUE(list.SaveToFile());
  std::filesystem::create_hard_link(PathOf(kHistoryFile), PathOf("history.bak"));
  std::filesystem::create_hard_link(PathOf(kHistoryFile), PathOf("history.bak.new"));
  const std::string first = FileBytes(kHistoryFile);
  AddForm<TFormItem>(list, u"http://second/");
  ASSERT_TRUE(list.SaveToFile());
  EXPECT_EQ(FileBytes("history.bak"), first);
  EXPECT_FALSE(Exists("history.bak.new"));
  THistoryItems reloaded;
  ASSERT_TRUE(reloaded.LoadFromFile());
  EXPECT_EQ(reloaded.Count(), 2);
}

// A file far larger than any list is refused before it is read, and kept.
TEST_F(DataItemsTest, AnOversizedFileIsRefusedUnread) {
  pellix_test::WriteBytes(PathOf(kHistoryFile), Int32Bytes(kHistoryMagic) + Int32Bytes(1));
  std::filesystem::resize_file(PathOf(kHistoryFile), kMaxDataFileSize + 1);
  THistoryItems list;
  EXPECT_FALSE(list.LoadFromFile());
  EXPECT_TRUE(list.LoadFailed());
  EXPECT_FALSE(list.SaveToFile());
  EXPECT_EQ(std::filesystem::file_size(PathOf(kHistoryFile)),
            static_cast<std::uintmax_t>(kMaxDataFileSize + 1));
}

// A save that would make a file larger than a load takes is refused with a notice: the
// file on disk and the list in memory stay as they were, and a smaller save goes
// through again.
TEST_F(DataItemsTest, ASaveLargerThanALoadTakesIsRefusedAndKeepsTheFile) {
  RecordingNotice notice;
  InstallListNotice(&notice);
  THistoryItems list;
  AddForm<TFormItem>(list, u"http://small/");
  ASSERT_TRUE(list.SaveToFile());
  const std::string before = FileBytes(kHistoryFile);
  constexpr int kLarge = 65;
  for (int i = 0; i < kLarge; ++i) {
    // A stored record text is written as it is: no need to encipher a mebibyte.
    list.Add(std::make_unique<TFormItem>(&list))->RecordText = std::string(1024 * 1024, 'r');
  }
  EXPECT_FALSE(list.SaveToFile());
  EXPECT_FALSE(list.SaveToFile());
  InstallListNotice(nullptr);
  EXPECT_EQ(FileBytes(kHistoryFile), before);
  EXPECT_FALSE(Exists("history.tmp"));
  EXPECT_EQ(list.Count(), kLarge + 1);
  ASSERT_EQ(notice.texts.size(), 1u) << "told once";
  const std::string text(notice.texts[0].begin(), notice.texts[0].end());
  EXPECT_NE(text.find(PathOf(kHistoryFile)), std::string::npos) << text;
  EXPECT_NE(text.find("was not saved"), std::string::npos) << text;

  while (list.Count() > 1) list.Delete(list.Count() - 1);
  AddForm<TFormItem>(list, u"http://second/");
  ASSERT_TRUE(list.SaveToFile());
  THistoryItems reloaded;
  ASSERT_TRUE(reloaded.LoadFromFile());
  EXPECT_EQ(reloaded.Count(), 2);
}

// A temporary name that another put in place (a link to a file elsewhere) is never
// written through: the save makes its own file, and the linked file stays.
TEST_F(DataItemsTest, ASaveNeverWritesThroughALinkAtItsTemporaryName) {
  pellix_test::TempDir elsewhere;
  const std::filesystem::path target = elsewhere / "victim";
  pellix_test::WriteBytes(target, "not to be written");
  std::filesystem::create_symlink(target, PathOf("history.tmp"));
  THistoryItems list;
  AddForm<TFormItem>(list, u"http://kept/");
  ASSERT_TRUE(list.SaveToFile());
  EXPECT_EQ(pellix_test::ReadBytes(target), "not to be written");
  EXPECT_FALSE(std::filesystem::is_symlink(PathOf(kHistoryFile)));
  THistoryItems reloaded;
  ASSERT_TRUE(reloaded.LoadFromFile());
  EXPECT_EQ(reloaded.Count(), 1);
}

// A link in a list file's place is neither read nor written through: the load fails
// (the list is not saved), and the file it points at stays as it was.
TEST_F(DataItemsTest, AListFileThatIsALinkIsNotFollowed) {
  THistoryItems stored;
  AddForm<TFormItem>(stored, u"http://elsewhere/");
  ASSERT_TRUE(stored.SaveToFile());
  pellix_test::TempDir elsewhere;
  const std::filesystem::path target = elsewhere / "history.pxd";
  std::filesystem::rename(PathOf(kHistoryFile), target);
  std::filesystem::remove(PathOf("history.bak"));
  const std::string bytes = pellix_test::ReadBytes(target);
  std::filesystem::create_symlink(target, PathOf(kHistoryFile));
  THistoryItems list;
  EXPECT_FALSE(list.LoadFromFile());
  EXPECT_EQ(list.Count(), 0);
  AddForm<TFormItem>(list, u"http://new/");
  EXPECT_FALSE(list.SaveToFile());
  EXPECT_EQ(pellix_test::ReadBytes(target), bytes);
  EXPECT_TRUE(std::filesystem::is_symlink(PathOf(kHistoryFile)));
}

// A record or a folder name that does not decipher (a changed byte, another key) is
// damage: the list is not taken (no blank entry stands in for it), the user hears of
// it with the backup, and the file is never written over.
TEST_F(DataItemsTest, ARecordThatDoesNotDecipherDamagesItsList) {
  const std::string good = SaveSampleBookmarks();
  THistoryItems foreign;
  foreign.Crypt.SetKey(u"another key");
  AddForm<TFormItem>(foreign, u"http://kept/");
  ASSERT_TRUE(foreign.SaveToFile());
  const std::string foreignHistory = FileBytes(kHistoryFile);

  // The first folder name's text starts after the magic, the count and its length.
  std::string folderChanged = good;
  folderChanged[4 + 4 + 4 + 10] ^= 0x01;
  // The fields of the last bookmark: its DATA text deciphers no more, though its
  // record does. Rebuilt with a changed field text inside a whole record.
  class TFieldTextItem : public TBookmarkItem {
   public:
    using TBookmarkItem::TBookmarkItem;
    using TFormItem::SetData;
  };
  TBookmarkItems stored;
  ASSERT_TRUE(stored.LoadFromFile());
  std::u16string data = stored.Form(0)->Data();
  data[data.size() / 2] = data[data.size() / 2] == u'A' ? u'B' : u'A';
  TBookmarkItems fieldsChanged;
  auto* item =
      static_cast<TFieldTextItem*>(fieldsChanged.Add(std::make_unique<TFieldTextItem>(&fieldsChanged)));
  item->SetURL(u"http://fields/");
  item->SetData(data);
  ASSERT_TRUE(fieldsChanged.SaveToFile());
  const std::string fieldsChangedBytes = FileBytes(kBookmarksFile);
  std::string recordChanged = good;
  recordChanged[recordChanged.size() - 20] ^= 0x01;

  struct Case {
    const char* what;
    const char* file;
    std::string bytes;
  };
  const Case cases[] = {
      {"a folder name changed", kBookmarksFile, folderChanged},
      {"a record changed", kBookmarksFile, recordChanged},
      {"the fields of a record changed", kBookmarksFile, fieldsChangedBytes},
      {"records under another key", kHistoryFile, foreignHistory},
  };
  const std::string base = DataFolder;
  int number = 0;
  for (const Case& c : cases) {
    // A folder of its own: the user hears of each file once per run.
    DataFolder = base + "case" + std::to_string(++number) + "/";
    std::filesystem::create_directory(DataFolder);
    RecordingNotice notice;
    InstallListNotice(&notice);
    pellix_test::WriteBytes(PathOf(c.file), c.bytes);
    pellix_test::WriteBytes(PathOf(BackupFileName(c.file)), "the copy");
    std::unique_ptr<TDataItems> list;
    if (std::string(c.file) == kHistoryFile) {
      list = std::make_unique<THistoryItems>();
    } else {
      list = std::make_unique<TBookmarkItems>();
    }
    EXPECT_FALSE(list->LoadFromFile()) << c.what;
    EXPECT_TRUE(list->LoadFailed()) << c.what;
    EXPECT_EQ(list->Count(), 0) << c.what;
    EXPECT_EQ(list->Strings.Count(), 0) << c.what;
    AddForm<TFormItem>(*list, u"http://new/");
    EXPECT_FALSE(list->SaveToFile()) << c.what;
    EXPECT_EQ(FileBytes(c.file), c.bytes) << c.what;
    InstallListNotice(nullptr);
    ASSERT_EQ(notice.texts.size(), 1u) << c.what;
    const std::string text(notice.texts[0].begin(), notice.texts[0].end());
    EXPECT_NE(text.find(PathOf(c.file) + " could not be read"), std::string::npos) << text;
    EXPECT_NE(text.find(PathOf(BackupFileName(c.file))), std::string::npos) << text;
  }
  DataFolder = base;
}

std::vector<TListKind> DataItemsTest::ListKinds() {
  return {
      {kHistoryFile,
       [] {
         THistoryItems list;
         AddForm<TFormItem>(list, u"http://a/");
         AddForm<TFormItem>(list, u"http://b/");
         EXPECT_TRUE(list.SaveToFile());
         return std::size_t{4};
       },
       [] {
         THistoryItems list;
         const bool loaded = list.LoadFromFile();
         const int count = list.Count();
         AddForm<TFormItem>(list, u"http://new/");
         return TListLoad{loaded, count, list.SaveToFile()};
       }},
      {kBookmarksFile,
       [this] {
         const std::string bytes = SaveSampleBookmarks();
         return std::size_t{8 + 4 + 4} + static_cast<unsigned char>(bytes[8]);
       },
       [] {
         TBookmarkItems list;
         const bool loaded = list.LoadFromFile();
         const int count = list.Count() + list.Strings.Count();
         AddForm<TBookmarkItem>(list, u"http://new/");
         return TListLoad{loaded, count, list.SaveToFile()};
       }},
      {kIdentitiesFile,
       [] {
         TIdentities list;
         list.Lines.Add(u"Home=000");
         list.Lines.Add(u"Work=001");
         EXPECT_TRUE(list.SaveToFile());
         return std::size_t{4};
       },
       [] {
         TIdentities list;
         const bool loaded = list.LoadFromFile();
         const int count = list.Lines.Count();
         list.Lines.Add(u"New=002");
         return TListLoad{loaded, count, list.SaveToFile()};
       }},
      {kExperienceFile,
       [] {
         TExperience list;
         list.Lines.Add(u"EMAIL=mail;courriel");
         list.Lines.Add(u"CITY=town");
         EXPECT_TRUE(list.SaveToFile());
         return std::size_t{4};
       },
       [] {
         TExperience list;
         const bool loaded = list.LoadFromFile();
         const int count = list.Lines.Count();
         list.Lines.Add(u"PHONE=tel");
         return TListLoad{loaded, count, list.SaveToFile()};
       }},
      {"ident000.pxd",
       [] {
         TIdentity identity(IdentityFilePath(u"000"));
         identity.SetValue(u"FIRSTNAME", u"Ann");
         identity.SetValue(u"LASTNAME", u"Lee");
         EXPECT_TRUE(identity.SaveToFile());
         const std::string bytes = pellix_test::ReadBytes(identity.FilePath);
         return std::size_t{4 + 4} + static_cast<std::size_t>(Count32(bytes, 4));
       },
       [] {
         TIdentity identity(IdentityFilePath(u"000"));
         const bool loaded = identity.LoadFromFile(u"");
         const int count = identity.Values.Count();
         identity.SetValue(u"CITY", u"Town");
         return TListLoad{loaded, count, identity.SaveToFile()};
       }},
      {kIgnoreFile,
       [] {
         TIgnoreList list;
         EXPECT_TRUE(list.Add(u"A", u"https://a.example/", kIgnoreSite, u"", u""));
         EXPECT_TRUE(list.Add(u"B", u"https://b.example/", kIgnoreSite, u"", u""));
         return std::size_t{4};
       },
       [] {
         TIgnoreList list;
         const bool loaded = list.LoadFromFile();
         const int count = static_cast<int>(list.Items().size());
         return TListLoad{loaded, count, list.Add(u"C", u"https://c.example/", kIgnoreSite, u"", u"")};
       }},
  };
}

// A record count that does not match the records after it (one fewer, one more, bytes
// after the last record) is damage in every kind of list: a list taken without the
// records such a count leaves out would be saved shorter, and two saves later its
// backup would have lost them too. As for a record that does not decipher, nothing is
// taken, the user hears of it with the backup, and the file is never written over.
TEST_F(DataItemsTest, ACountThatDoesNotMatchTheRecordsDamagesEveryKindOfList) {
  const std::vector<TListKind> kinds = ListKinds();
  struct Damage {
    const char* what;
    std::function<void(std::string& bytes, std::size_t countAt)> apply;
  };
  const Damage damages[] = {
      {"one record fewer",
       [&](std::string& bytes, std::size_t at) { bytes.replace(at, 4, Int32Bytes(Count32(bytes, at) - 1)); }},
      {"one record more",
       [&](std::string& bytes, std::size_t at) { bytes.replace(at, 4, Int32Bytes(Count32(bytes, at) + 1)); }},
      {"bytes after the last record", [](std::string& bytes, std::size_t) { bytes += Int32Bytes(0); }},
  };
  const std::string base = DataFolder;
  int number = 0;
  for (const TListKind& kind : kinds) {
    for (const Damage& damage : damages) {
      const std::string what = std::string(kind.file) + ", " + damage.what;
      // A folder of its own: the user hears of each file once per run.
      DataFolder = base + "case" + std::to_string(++number) + "/";
      std::filesystem::create_directory(DataFolder);
      const std::size_t at = kind.make();
      std::string bytes = FileBytes(kind.file);
      ASSERT_GT(Count32(bytes, at), 1) << what;
      damage.apply(bytes, at);
      pellix_test::WriteBytes(PathOf(kind.file), bytes);
      pellix_test::WriteBytes(PathOf(BackupFileName(kind.file)), "the copy");
      RecordingNotice notice;
      InstallListNotice(&notice);
      const TListLoad load = kind.load();
      InstallListNotice(nullptr);
      EXPECT_FALSE(load.loaded) << what;
      EXPECT_EQ(load.count, 0) << what;
      EXPECT_FALSE(load.saved) << what;
      EXPECT_EQ(FileBytes(kind.file), bytes) << what;
      ASSERT_EQ(notice.texts.size(), 1u) << what;
      const std::string text(notice.texts[0].begin(), notice.texts[0].end());
      EXPECT_NE(text.find(PathOf(kind.file) + " could not be read"), std::string::npos)
          << what << ": " << text;
      EXPECT_NE(text.find(PathOf(BackupFileName(kind.file))), std::string::npos) << what << ": " << text;
    }
  }
  DataFolder = base;
}

// A damaged file of any kind of list whose backup reads whole: the user is asked
// whether to restore the backup, naming both and where the damaged file will be kept.
// Yes keeps the damaged bytes aside under a name of their own, puts the backup's in
// place (the backup stays) and loads the list from them; No leaves every file as it
// was and the list unsaved. A backup that does not read whole is not offered.
TEST_F(DataItemsTest, ADamagedListOffersItsBackup) {
  struct Case {
    const char* what;
    const char* backup;  // "good", "damaged" or "none"
    bool answer;
    bool restored;
  };
  const Case cases[] = {
      {"restored", "good", true, true},
      {"declined", "good", false, false},
      {"backup damaged too", "damaged", true, false},
      {"no backup", "none", true, false},
  };
  const std::string base = DataFolder;
  int number = 0;
  for (const TListKind& kind : ListKinds()) {
    for (const Case& c : cases) {
      const std::string what = std::string(kind.file) + ", " + c.what;
      DataFolder = base + "offer" + std::to_string(++number) + "/";
      std::filesystem::create_directory(DataFolder);
      const std::size_t countAt = kind.make();
      const std::string good = FileBytes(kind.file);
      const std::string backupName = BackupFileName(kind.file);
      std::filesystem::remove(PathOf(backupName));
      if (std::string(c.backup) == "good") pellix_test::WriteBytes(PathOf(backupName), good);
      if (std::string(c.backup) == "damaged") pellix_test::WriteBytes(PathOf(backupName), good.substr(0, 9));
      const std::string backupBytes = FileBytes(backupName);
      std::string damaged = good;
      damaged.replace(countAt, 4, Int32Bytes(Count32(good, countAt) + 1));
      pellix_test::WriteBytes(PathOf(kind.file), damaged);
      // A damaged file set aside before keeps its name.
      pellix_test::WriteBytes(PathOf(std::string(kind.file) + ".damaged"), "set aside before");

      RecordingNotice notice;
      notice.answer = c.answer;
      InstallListNotice(&notice);
      const TListLoad load = kind.load();
      InstallListNotice(nullptr);
      const std::string aside = std::string(kind.file) + ".damaged.2";
      EXPECT_EQ(load.loaded, c.restored) << what;
      EXPECT_EQ(load.saved, c.restored) << what;
      EXPECT_EQ(load.count > 0, c.restored) << what;
      EXPECT_EQ(FileBytes(std::string(kind.file) + ".damaged"), "set aside before") << what;
      ASSERT_EQ(notice.texts.size(), 1u) << what;
      const std::string text = platform::WideToAnsi(notice.texts[0]);
      EXPECT_NE(text.find(PathOf(kind.file) + " could not be read"), std::string::npos)
          << what << ": " << text;
      ASSERT_EQ(notice.questions.size(), std::string(c.backup) == "good" ? 1u : 0u) << what;
      if (std::string(c.backup) == "good") {
        EXPECT_NE(text.find("Restore the backup copy " + PathOf(backupName) + "?"), std::string::npos)
            << text;
        EXPECT_NE(text.find(PathOf(aside)), std::string::npos) << text;
      } else if (std::string(c.backup) == "damaged") {
        EXPECT_NE(text.find(PathOf(backupName) + " cannot be read either"), std::string::npos) << text;
      }
      if (c.restored) {
        EXPECT_EQ(FileBytes(aside), damaged) << what;
        // The save after the load made the restored file the backup.
        EXPECT_EQ(FileBytes(backupName), good) << what;
        EXPECT_NE(FileBytes(kind.file), damaged) << what;
      } else {
        EXPECT_FALSE(Exists(aside)) << what;
        EXPECT_EQ(FileBytes(kind.file), damaged) << what;
        EXPECT_EQ(FileBytes(backupName), backupBytes) << what;
      }
    }
  }
  DataFolder = base;
}

// The date, fill mode and folder index are stored beside the enciphered record, where
// its check does not reach: a load takes each only in its range (a calendar date, no
// fill mode or a vault's, no folder or one of the list's), and a value out of range
// damages the list as a record that does not decipher does.
TEST_F(DataItemsTest, ValuesStoredBesideTheRecordAreTakenOnlyInTheirRanges) {
  VaultList = std::make_unique<TVaultItems>();
  VaultList->Add(std::make_unique<TVaultItem>(VaultList.get()))->VaultID = 3;
  struct Case {
    const char* what;
    double date;
    WORD fillMode;
    std::int32_t folder;
    bool loads;
  };
  const Case cases[] = {
      {"in range", 45000.5, 0, -1, true},
      {"in a folder and a vault", 45000.5, 3, 0, true},
      {"the first and the last calendar day", -693593.0, 0, -1, true},
      {"a date past year 9999", 2958466.0, 0, -1, false},
      {"a date before year 1", -693594.0, 0, -1, false},
      {"a date that is not a number", std::nan(""), 0, -1, false},
      {"an infinite date", INFINITY, 0, -1, false},
      {"a vault the list does not hold", 45000.5, 4, -1, false},
      {"a folder past the last", 45000.5, 0, 1, false},
      {"a folder index below -1", 45000.5, 0, -2, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(PathOf(kBookmarksFile));
    std::filesystem::remove(PathOf("bookmarks.bak"));
    {
      TBookmarkItems list;
      list.Strings.Add(u"Folder");
      auto* item = AddForm<TBookmarkItem>(list, u"http://a/");
      item->Date = c.date;
      item->VaultID = c.fillMode;
      item->IntValue = c.folder;
      ASSERT_TRUE(list.SaveToFile()) << c.what;
    }
    TBookmarkItems list;
    EXPECT_EQ(list.LoadFromFile(), c.loads) << c.what;
    EXPECT_EQ(list.Count(), c.loads ? 1 : 0) << c.what;
  }

  // A vault's own id is never 0, and an ignore list's dates are calendar dates too.
  {
    TVaultItems vaults;
    vaults.Add(std::make_unique<TVaultItem>(&vaults))->VaultID = 0;
    ASSERT_TRUE(vaults.SaveToFile());
    TVaultItems loaded;
    EXPECT_FALSE(loaded.LoadFromFile());
  }
  {
    TIgnoreList ignore;
    ASSERT_TRUE(ignore.Add(u"A", u"https://a.example/", kIgnoreSite, u"", u""));
    std::string bytes = FileBytes(kIgnoreFile);
    // The first entry's date follows the magic and the count: 0xFFF0... is -infinity.
    bytes.replace(8, 8, std::string("\0\0\0\0\0\0\xF0\xFF", 8));
    pellix_test::WriteBytes(PathOf(kIgnoreFile), bytes);
    TIgnoreList loaded;
    EXPECT_FALSE(loaded.LoadFromFile());
    EXPECT_TRUE(loaded.Items().empty());
  }
}

TEST_F(DataItemsTest, EmptyRecordsAreStoredWithZeroLength) {
  class TPlainItems : public TDataItems {
   public:
    TPlainItems() {
      FileName = "plain.pxd";
      Magic = 0x12344646;
    }
  };
  TPlainItems list;
  list.Add(std::make_unique<TDataItem>(&list))->VaultID = 7;
  ASSERT_TRUE(list.SaveToFile());
  EXPECT_EQ(FileBytes("plain.pxd"),
            std::string("FF\x34\x12", 4) + Int32Bytes(1) + std::string("\x07\0", 2) + Int32Bytes(0));
  TPlainItems loaded;
  ASSERT_TRUE(loaded.LoadFromFile());
  ASSERT_EQ(loaded.Count(), 1);
  EXPECT_EQ(loaded.Item(0)->VaultID, 7);
  EXPECT_EQ(loaded.Item(0)->RecordText, "");
}

TEST_F(DataItemsTest, SetDateKeepsTheListNewestFirstWithTiesInPlace) {
  THistoryItems list;
  const double dates[] = {50.0, 40.0, 40.0, 30.0};
  for (double date : dates) AddForm<TFormItem>(list, u"http://x/")->Date = date;
  TDataItem* last = list.Item(3);
  last->SetDate(40.0);
  EXPECT_EQ(list.IndexOf(last), 3);  // after the two equal dates
  last->SetDate(60.0);
  EXPECT_EQ(list.IndexOf(last), 0);
  TDataItem* first = list.Item(0);
  first->SetDate(10.0);
  EXPECT_EQ(list.IndexOf(first), 3);
  for (int i = 1; i < list.Count(); ++i) EXPECT_GE(list.Item(i - 1)->Date, list.Item(i)->Date);
}

// Threads that change and save one list under its lock lose no item.
TEST_F(DataItemsTest, ThreadsChangingAndSavingOneListLoseNothing) {
  THistoryItems list;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&list, t] {
      for (int i = 0; i < 10; ++i) {
        TFormItem* item = nullptr;
        {
          std::scoped_lock hold(list);
          item = AddForm<TFormItem>(list, u"http://t/");
          item->Date = t * 100 + i;
        }
        item->SetDate(t * 100 + i + 0.5);
        EXPECT_TRUE(list.SaveToFile());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  THistoryItems reloaded;
  ASSERT_TRUE(reloaded.LoadFromFile());
  EXPECT_EQ(reloaded.Count(), 40);
  for (int i = 1; i < reloaded.Count(); ++i) EXPECT_GE(reloaded.Item(i - 1)->Date, reloaded.Item(i)->Date);
}

TEST_F(DataItemsTest, ListAccessChecksItsIndexes) {
  THistoryItems list;
  TDataItem* a = AddForm<TFormItem>(list, u"http://a/");
  TDataItem* b = list.Insert(0, std::make_unique<TFormItem>(nullptr));
  EXPECT_EQ(b->Owner, &list);
  EXPECT_EQ(list.IndexOf(a), 1);
  EXPECT_EQ(list.Item(2), nullptr);
  EXPECT_EQ(list.Item(-1), nullptr);
  EXPECT_THROW(list.Insert(3, std::make_unique<TFormItem>(&list)), EListError);
  EXPECT_THROW(list.Delete(2), EListError);
  list.Delete(0);
  EXPECT_EQ(list.IndexOf(b), -1);
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(DataItemsTest, ChangedCaptionsDropTheCachedRecord) {
  THistoryItems list;
  TFormItem* item = AddForm<TFormItem>(list, u"http://a/");
  ASSERT_TRUE(list.SaveToFile());
  const std::string cached = item->RecordText;
  ASSERT_FALSE(cached.empty());
  item->SetCaption(item->Caption());
  EXPECT_EQ(item->RecordText, cached);
  item->SetCaption(u"new caption");
  EXPECT_EQ(item->RecordText, "");
}

}  // namespace

}  // namespace data_items_test
