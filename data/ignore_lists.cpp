/*
 * Keeps the user's ignore list in memory under its own lock and stores it in its file, and holds
 * the built-in host list. A load reads the file into a separate vector through LoadListFile and
 * adds those entries only when the whole file read. A failed read marks the list so that
 * SaveToFile refuses to write over that file. IndexOfMatch does all matching: Find uses it for any
 * kind, and Add uses it for one kind to refresh an existing entry, which is then moved to the
 * front before the list is saved.
 */
#include "data/ignore_lists.h"

#include <algorithm>
#include <charconv>
#include <mutex>

#include "data/address_helpers.h"
#include "data/data_globals.h"
#include "data/data_items.h"
#include "data/list_notice.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/classlib/date_text.h"

std::unique_ptr<TIgnoreList> IgnoreList;
std::unique_ptr<TInternalIgnoreList> InternalIgnoreList;

namespace {

// The kind stored as text; 3 (one form) when it is not a number.
int KindOf(std::u16string_view text) {
  std::string ascii = platform::WideToAnsi(text);
  int kind = 0;
  auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), kind);
  // The whole text must be a number. "2" gives 2, while "2x" or "" gives 3. A number outside 1 to
  // 3 is kept as it is and then matches no kind in IndexOfMatch.
  return error == std::errc() && end == ascii.data() + ascii.size() ? kind : kIgnoreForm;
}

bool ReadEntry(TStreamReader& reader, TIgnoreItem& item, bool& decoded) {
  std::string record;
  // The date is stored beside the enciphered record, unchecked by it: only a calendar
  // date is taken.
  if (!reader.ReadDouble(item.Date) || !IsCalendarDate(item.Date) || !ReadStoredString(reader, record))
    return false;
  TWideCrypt crypt(true);
  // Decode fills the bag that the GetValue calls below read the fields from.
  decoded = crypt.Decode(record);
  // An empty record is no entry; one that does not decipher is damage.
  if (!decoded) return record.empty();
  item.Caption = crypt.GetValue(u"CAPTION");
  item.URL = crypt.GetValue(u"URL");
  item.FormID = crypt.GetValue(u"FORMID");
  item.FormName = crypt.GetValue(u"FORMNAME");
  item.Kind = KindOf(crypt.GetValue(u"IGNORE"));
  return true;
}

bool WriteEntry(TStreamWriter& writer, const TIgnoreItem& item) {
  TWideCrypt crypt(true);
  crypt.SetValue(u"CAPTION", item.Caption);
  crypt.SetValue(u"URL", item.URL);
  crypt.SetValue(u"FORMID", item.FormID);
  crypt.SetValue(u"FORMNAME", item.FormName);
  crypt.SetValue(u"IGNORE", platform::AnsiToWide(std::to_string(item.Kind)));
  std::string record = crypt.Encode();
  // An empty encoded record counts as a failed write, because on reading an empty record is taken
  // as no entry.
  return !record.empty() && writer.WriteDouble(item.Date) && writer.WriteString(record);
}

}  // namespace

// TIgnoreList

void TIgnoreList::Lock() { lock_.Enter(); }

void TIgnoreList::Unlock() { lock_.Leave(); }

bool TIgnoreList::ResolvePath() {
  // The path is taken from DataFolder only once. A path set beforehand is kept, and with neither a
  // path nor a data folder every load and save answers false.
  if (FilePath.empty() && !DataFolder.empty()) FilePath = DataFolder + kIgnoreFile;
  return !FilePath.empty();
}

bool TIgnoreList::LoadFromFile() {
  std::scoped_lock hold(lock_);
  if (!ResolvePath()) return false;
  std::vector<TIgnoreItem> loaded;
  const TDataFileLoad load = LoadListFile(FilePath, [&loaded](TMemoryStreamReader& memory) {
    // Cleared so that a second run of the reader does not keep entries from an earlier attempt.
    loaded.clear();
    std::int32_t magic = 0;
    std::int32_t count = 0;
    if (!memory.ReadInteger(magic) || magic != kIgnoreMagic ||
        !ReadRecordCount(memory, sizeof(double) + sizeof(std::int32_t), count)) {
      return false;
    }
    for (std::int32_t i = 0; i < count; ++i) {
      TIgnoreItem item;
      bool decoded = false;
      if (!ReadEntry(memory, item, decoded)) return false;
      if (decoded) loaded.push_back(std::move(item));
    }
    return true;
  });
  loadFailed_ = load == TDataFileLoad::Failed;
  // Loaded entries are appended after any the list already holds, not in their place.
  if (load == TDataFileLoad::Loaded) items_.insert(items_.end(), loaded.begin(), loaded.end());
  LastAccess = GetTickCount();
  return !loadFailed_;
}

bool TIgnoreList::SaveToFile() {
  std::scoped_lock hold(lock_);
  bool saved = false;
  // A list whose load failed never writes, so the unreadable file stays as it was.
  if (!loadFailed_ && ResolvePath()) {
    TMemoryStreamWriter memory;
    saved =
        memory.WriteInteger(kIgnoreMagic) && memory.WriteInteger(static_cast<std::int32_t>(items_.size()));
    // Once one step fails, the && stops every later write.
    for (const TIgnoreItem& item : items_) saved = saved && WriteEntry(memory, item);
    saved = saved && WriteDataFile(FilePath, memory.Memory());
    if (saved) LastAccess = GetTickCount();
  }
  return saved;
}

int TIgnoreList::IndexOfMatch(int kind, std::u16string_view url, std::u16string_view formName,
                              std::u16string_view formId) const {
  const std::u16string site = ExtractUrlDomain(url);
  const std::u16string norm = NormalizeUrl(url);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const TIgnoreItem& item = items_[i];
    // With kind 0 every entry takes part, so Find reports the kind of whichever entry comes first,
    // which is the newest.
    if (kind != 0 && item.Kind != kind) continue;
    // Site entries hold only a host, as Add stores them, so they are compared with the host of
    // Url. Page and form entries normalise both addresses. A form entry also needs an exact id and
    // name.
    bool match = (item.Kind == kIgnoreSite && item.URL == site) ||
                 (item.Kind == kIgnorePage && NormalizeUrl(item.URL) == norm) ||
                 (item.Kind == kIgnoreForm && NormalizeUrl(item.URL) == norm && item.FormID == formId &&
                  item.FormName == formName);
    if (match) return static_cast<int>(i);
  }
  return -1;
}

int TIgnoreList::Find(std::u16string_view url, std::u16string_view formName, std::u16string_view formId) {
  std::scoped_lock hold(lock_);
  int index = IndexOfMatch(0, url, formName, formId);
  return index < 0 ? 0 : items_[static_cast<std::size_t>(index)].Kind;
}

bool TIgnoreList::Add(std::u16string_view caption, std::u16string_view url, int kind,
                      std::u16string_view formId, std::u16string_view formName) {
  // Checked before the lock is taken. A bad kind neither changes the list nor saves it.
  if (kind < kIgnoreSite || kind > kIgnoreForm) return false;
  std::scoped_lock hold(lock_);
  TIgnoreItem item;
  int index = IndexOfMatch(kind, url, formName, formId);
  if (index >= 0) {
    // A refreshed entry keeps its stored address and form id and name; only its date and caption
    // change below.
    item = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
  } else {
    item.Kind = kind;
    // For a site only the host is stored. For example, a site entry added from a page address
    // keeps just that address's domain.
    item.URL = kind == kIgnoreSite ? ExtractUrlDomain(url) : std::u16string(url);
    if (kind == kIgnoreForm) {
      item.FormID = formId;
      item.FormName = formName;
    }
  }
  item.Date = platform::Now();
  item.Caption = caption;
  items_.insert(items_.begin(), std::move(item));
  // SaveToFile takes the lock again on the same thread, which the lock allows. After a failed load
  // the entry stays in memory but this answers false.
  return SaveToFile();
}

bool TIgnoreList::Remove(const TIgnoreItem& entry) {
  std::scoped_lock hold(lock_);
  // Equality compares every field, the date included, so Entry must be an exact copy of a stored
  // item.
  const auto found = std::find(items_.begin(), items_.end(), entry);
  if (found == items_.end()) return false;
  items_.erase(found);
  return true;
}

void TIgnoreList::Clear() {
  std::scoped_lock hold(lock_);
  items_.clear();
}

// TInternalIgnoreList

TInternalIgnoreList::TInternalIgnoreList(const TResourceReader& read) {
  std::optional<std::string> bytes = read("INTERNALIGNORELIST");
  // With no resource the list stays empty and Contains answers false for every address.
  if (bytes) Lines.SetText(platform::AnsiToWide(*bytes));
  // Sorted after the text is set, so that Find can look up the host in order.
  Lines.SetSorted(true);
}

bool TInternalIgnoreList::Contains(std::u16string_view url) {
  std::scoped_lock hold(lock_);
  int index = 0;
  return Lines.Find(ExtractUrlDomain(url), index);
}
