#include "data/data_items.h"

#include <filesystem>
#include <iterator>
#include <mutex>
#include <typeinfo>

#include "data/data_globals.h"
#include "data/list_notice.h"
#include "platform/base/clock.h"
#include "platform/base/errors.h"
#include "platform/classlib/date_text.h"
#include "platform/classlib/exceptions.h"
#include "platform/fs/entries.h"
#include "support/debug_log.h"
#include "support/files_folders.h"

namespace {

std::string TemporaryName(const std::string& path) { return path + ".tmp"; }

[[noreturn]] void IndexError(int index) { throw EListError(SListIndexError, {std::to_string(index)}); }

}  // namespace

bool TDataItem::LoadFromStream(TStreamReader& reader, TWideCrypt* /*crypt*/) {
  if (!reader.ReadWord(VaultID)) return false;
  if (HasDate && (!reader.ReadDouble(Date) || !IsCalendarDate(Date))) return false;
  if (HasInteger && !reader.ReadInteger(IntValue)) return false;
  return ReadStoredString(reader, RecordText);
}

bool TDataItem::SaveToStream(TStreamWriter& writer, TWideCrypt* /*crypt*/) {
  return writer.WriteWord(VaultID) && (!HasDate || writer.WriteDouble(Date)) &&
         (!HasInteger || writer.WriteInteger(IntValue)) && writer.WriteString(RecordText);
}

void TDataItem::SetCaption(std::u16string_view text) {
  if (text == caption_) return;
  caption_ = text;
  RecordText.clear();
}

void TDataItem::SetDate(double date) {
  if (!HasDate) return;
  if (Owner == nullptr) {
    Date = date;
    return;
  }
  // The date changes under the lock too: a save on another thread reads it.
  std::scoped_lock hold(*Owner);
  Date = date;
  Owner->MoveByDate(this);
}

bool TDataItems::Lock() { return lock_.Enter(); }

void TDataItems::Unlock() { lock_.Leave(); }

TDataItem* TDataItems::Item(int index) const {
  return index < 0 || index >= Count() ? nullptr : items_[static_cast<std::size_t>(index)].get();
}

int TDataItems::IndexOf(const TDataItem* item) const {
  for (int i = 0; i < Count(); ++i) {
    if (items_[static_cast<std::size_t>(i)].get() == item) return i;
  }
  return -1;
}

TDataItem* TDataItems::Add(std::unique_ptr<TDataItem> item) { return Insert(Count(), std::move(item)); }

TDataItem* TDataItems::Insert(int index, std::unique_ptr<TDataItem> item) {
  if (index < 0 || index > Count()) IndexError(index);
  item->Owner = this;
  return items_.insert(items_.begin() + index, std::move(item))->get();
}

void TDataItems::Delete(int index) {
  if (index < 0 || index >= Count()) IndexError(index);
  items_.erase(items_.begin() + index);
}

void TDataItems::MoveByDate(TDataItem* item) {
  int from = IndexOf(item);
  if (from < 0 || !item->HasDate) return;
  std::unique_ptr<TDataItem> moving = std::move(items_[static_cast<std::size_t>(from)]);
  items_.erase(items_.begin() + from);
  auto place = std::find_if(items_.begin(), items_.end(),
                            [&](const auto& other) { return other->Date < moving->Date; });
  items_.insert(place, std::move(moving));
}

std::unique_ptr<TDataItem> TDataItems::CreateItem() { return std::make_unique<TDataItem>(this); }

bool TDataItems::InRange(const TDataItem& /*item*/, const std::vector<std::u16string>& /*strings*/) const {
  return true;
}

std::int64_t TDataItems::SmallestItemRecord() {
  const std::unique_ptr<TDataItem> probe = CreateItem();
  return sizeof(WORD) + (probe->HasDate ? sizeof(double) : 0) +
         (probe->HasInteger ? sizeof(std::int32_t) : 0) + sizeof(std::int32_t);
}

bool TDataItems::ResolvePath() {
  if (FilePath.empty() && !DataFolder.empty()) FilePath = DataFolder + FileName;
  return !FilePath.empty();
}

bool TDataItems::LoadFromFile() {
  std::scoped_lock hold(lock_);
  if (!ResolvePath()) return false;
  std::vector<std::u16string> strings;
  std::vector<std::unique_ptr<TDataItem>> loaded;
  const TDataFileLoad load = LoadListFile(FilePath, ListParser(strings, loaded));
  loadFailed_ = load == TDataFileLoad::Failed;
  // Nothing joins the list until the whole file was read.
  if (load == TDataFileLoad::Loaded) {
    for (const std::u16string& text : strings) Strings.Add(text);
    std::move(loaded.begin(), loaded.end(), std::back_inserter(items_));
  }
  LastAccess = GetTickCount();
  return !loadFailed_;
}

int TDataItems::RecordsInFile() {
  std::scoped_lock hold(lock_);
  if (!ResolvePath()) return -1;
  std::vector<std::u16string> strings;
  std::vector<std::unique_ptr<TDataItem>> loaded;
  const TDataFileLoad load = LoadDataFile(FilePath, ListParser(strings, loaded));
  if (load == TDataFileLoad::Failed) return -1;
  return static_cast<int>(strings.size() + loaded.size());
}

TDataFileParser TDataItems::ListParser(std::vector<std::u16string>& strings,
                                       std::vector<std::unique_ptr<TDataItem>>& items) {
  return [this, &strings, &items](TMemoryStreamReader& memory) {
    fileSize_ = memory.Memory().Size();
    strings.clear();
    items.clear();
    return ReadList(memory, strings, items);
  };
}

bool TDataItems::ReadList(TStreamReader& reader, std::vector<std::u16string>& strings,
                          std::vector<std::unique_ptr<TDataItem>>& items) {
  std::int32_t magic = 0;
  if (!reader.ReadInteger(magic) || magic != Magic) return false;
  std::int32_t count = 0;
  if (HasStrings) {
    if (!ReadRecordCount(reader, sizeof(std::int32_t), count)) return false;
    for (std::int32_t i = 0; i < count; ++i) {
      std::string text;
      if (!ReadStoredString(reader, text)) return false;
      // Only an empty text is an empty string: one that does not decipher is damage.
      std::u16string plain = Crypt.DecryptString(text);
      if (plain.empty() && !text.empty()) return false;
      strings.push_back(std::move(plain));
    }
  }
  if (!ReadRecordCount(reader, SmallestItemRecord(), count)) return false;
  // The count is one the rest of the file can hold.
  items.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    std::unique_ptr<TDataItem> item = CreateItem();
    if (!item->LoadFromStream(reader, &Crypt) || !InRange(*item, strings)) return false;
    items.push_back(std::move(item));
  }
  return true;
}

bool TDataItems::WriteList(TStreamWriter& writer) {
  if (!writer.WriteInteger(Magic)) return false;
  if (HasStrings) {
    if (!writer.WriteInteger(Strings.Count())) return false;
    for (int i = 0; i < Strings.Count(); ++i) {
      std::u16string text = Strings.Strings(i);
      std::string sealed = Crypt.EncryptString(text);
      if ((sealed.empty() && !text.empty()) || !writer.WriteString(sealed)) return false;
    }
  }
  if (!writer.WriteInteger(Count())) return false;
  for (const auto& item : items_) {
    if (!item->SaveToStream(writer, &Crypt)) return false;
  }
  return true;
}

bool TDataItems::SaveToFile() {
  std::scoped_lock hold(lock_);
  if (loadFailed_ || !ResolvePath()) return false;
  TMemoryStreamWriter memory;
  memory.Reserve(fileSize_ + fileSize_ / 8);
  if (!WriteList(memory) || !WriteDataFile(FilePath, memory.Memory())) return false;
  fileSize_ = memory.Memory().Size();
  LastAccess = GetTickCount();
  return true;
}

bool ReadStoredString(TStreamReader& reader, std::string& text) {
  std::int32_t length = 0;
  text.clear();
  // A list file is read from memory: the text's bytes are copied once, straight from it.
  if (typeid(reader) == typeid(TMemoryStreamReader)) {
    typed_streams_detail::MemoryBytes bytes(static_cast<TMemoryStreamReader&>(reader).Memory());
    // ReadText refuses a length longer than what remains.
    if (!bytes.ReadInteger(length) || length < 0) return false;
    return length == 0 || bytes.ReadText(text, length);
  }
  if (!reader.ReadInteger(length) || length < 0 || length > reader.Remaining()) return false;
  text.assign(static_cast<std::size_t>(length), '\0');
  return length == 0 || reader.ReadBuffer(text.data(), length);
}

std::string BackupFileName(const std::string& path) {
  return std::filesystem::path(path).replace_extension(".bak").string();
}

bool ReadRecordCount(TStreamReader& reader, std::int64_t smallestRecord, std::int32_t& count) {
  return reader.ReadInteger(count) && count >= 0 && count <= reader.Remaining() / smallestRecord;
}

bool ReadDataFile(const std::string& path, TMemoryStreamReader& memory, bool& missing) {
  missing = false;
  TFileReader file;
  file.FollowLinks = false;
  if (!file.Open(path)) {
    DWORD error = GetLastError();
    missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return false;
  }
  DWORD high = 0;
  const DWORD low = GetFileSize(file.Handle, &high);
  const std::int64_t size = static_cast<std::int64_t>(high) << 32 | low;
  bool whole = size <= kMaxDataFileSize && file.ReadToStream(memory.Memory());
  file.Close();
  memory.Memory().SetPosition(0);
  return whole;
}

namespace {

// Bytes after the last record are records a damaged count left out: a list taken
// without them would be saved shorter.
bool TakeWhole(const TDataFileParser& parse, TMemoryStreamReader& memory) {
  return parse(memory) && memory.Remaining() == 0;
}

// The first of "<file>.damaged", "<file>.damaged.2", ... that names nothing yet.
std::string AsideName(const std::string& path) {
  const std::string base = path + ".damaged";
  std::string name = base;
  std::error_code error;
  for (int number = 2; std::filesystem::exists(std::filesystem::symlink_status(name, error)); ++number)
    name = base + "." + std::to_string(number);
  return name;
}

}  // namespace

TDataFileLoad OfferBackup(const std::string& path, const TDataFileParser& parse) {
  TMemoryStreamReader backup;
  bool missing = false;
  if (!ReadDataFile(BackupFileName(path), backup, missing) || !TakeWhole(parse, backup)) {
    ReportUnreadableList(path, missing ? TBackupState::None : TBackupState::Unreadable);
    return TDataFileLoad::Failed;
  }
  const std::string aside = AsideName(path);
  if (!AskRestoreBackup(path, aside)) return TDataFileLoad::Failed;
  // The damaged file goes aside first (a rename that replaces nothing), so that the
  // backup is written where no file is: it stays the backup, and the damaged bytes are
  // kept for whoever can mend them.
  if (!MoveFileExA(path.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) {
    ReportUnreadableList(path, TBackupState::NotRestored);
    return TDataFileLoad::Failed;
  }
  if (!WriteDataFile(path, backup.Memory())) {
    MoveFileExA(aside.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
    ReportUnreadableList(path, TBackupState::NotRestored);
    return TDataFileLoad::Failed;
  }
  LogMessage("the list file " + path + " was restored from its backup; the damaged file is " + aside);
  return TDataFileLoad::Loaded;
}

TDataFileLoad LoadListFile(const std::string& path, const TDataFileParser& parse) {
  const TDataFileLoad load = LoadDataFile(path, parse);
  return load == TDataFileLoad::Failed ? OfferBackup(path, parse) : load;
}

TDataFileLoad LoadDataFile(const std::string& path, const TDataFileParser& parse) {
  const auto takeWhole = [&parse](TMemoryStreamReader& memory) { return TakeWhole(parse, memory); };
  TMemoryStreamReader memory;
  bool missing = false;
  if (ReadDataFile(path, memory, missing))
    return takeWhole(memory) ? TDataFileLoad::Loaded : TDataFileLoad::Failed;
  if (!missing) return TDataFileLoad::Failed;
  // No file beside a copy of it: a first save was cut short, or the file was taken
  // away. A whole ".tmp" is the newest content; a cut one was never a save that
  // returned. An empty list beside a backup would replace it at the next save.
  TMemoryStreamReader temporary;
  if (ReadDataFile(TemporaryName(path), temporary, missing) && takeWhole(temporary))
    return TDataFileLoad::Loaded;
  TMemoryStreamReader backup;
  if (ReadDataFile(BackupFileName(path), backup, missing) && takeWhole(backup)) return TDataFileLoad::Loaded;
  return missing ? TDataFileLoad::Missing : TDataFileLoad::Failed;
}

bool WriteDataFile(const std::string& path, TMemoryStream& memory) {
  // A file the next start would refuse to read is never written: the old one stays.
  if (memory.Size() > kMaxDataFileSize) {
    ReportOversizedList(path);
    SetLastError(ERROR_FILE_TOO_LARGE);
    return false;
  }
  const std::string temporary = TemporaryName(path);
  // A leftover temporary name (or whatever stands there) is removed, and the new one
  // made only where nothing is: nothing that another put there is written into.
  DeleteFileA(temporary.c_str());
  TFileWriter file;
  file.CreateNew = true;
  file.FollowLinks = false;
  bool written = file.Open(temporary) && file.WriteStream(memory) && file.Flush();
  file.Close();
  // One rename puts the new file in place: there is no moment without a whole file.
  if (!written || !BackupDataFile(path) ||
      !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileA(temporary.c_str());
    return false;
  }
  return true;
}

bool BackupDataFile(const std::string& path) {
  if (!IsExistingFile(path)) return true;
  const std::string backup = BackupFileName(path);
  const std::string link = backup + ".new";
  // An older backup may have been left read-only; it is replaced all the same.
  if (IsExistingFile(backup)) SetFileAttributesA(backup.c_str(), FILE_ATTRIBUTE_NORMAL);
  DeleteFileA(link.c_str());
  // The file keeps its name: the backup is a second name for it.
  if (CreateHardLinkA(link.c_str(), path.c_str(), nullptr) &&
      MoveFileExA(link.c_str(), backup.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return true;
  }
  DeleteFileA(link.c_str());
  return false;
}
