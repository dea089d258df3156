/*
 * Reads and writes wide string lists as text, holds them in memory and opens files by wide name.
 * Loading goes through AutoDetectCharacterSet, which leaves the stream just past any byte-order
 * mark, then converts the remaining bytes to UTF-16 and hands the text to SetText. Saving writes
 * UTF-16LE with an FF FE mark, and SaveToFile builds the bytes in memory before swapping them in
 * through a sibling file. TUniStringList keeps each string and its object pointer in one vector
 * and raises OnChanging and OnChange around each edit unless an update is in progress; once
 * sorted, it finds items by binary search. TAnsiStringsForWideStringsAdapter holds no strings of
 * its own: each call converts between a code page and the wide list it refers to.
 */
#include "controls/unicode/uni_classes.h"

#include <random>
#include <utility>

#include "controls/unicode/uni_system.h"
#include "controls/unicode/uni_sysutils.h"
#include "controls/unicode/uni_windows.h"
#include "platform/base/errors.h"
#include "platform/base/handles.h"
#include "platform/base/text.h"
#include "platform/classlib/exceptions.h"
#include "platform/fs/entries.h"

namespace {

// The bytes from the stream's position to its end.
std::string ReadRemaining(TStream& stream) {
  // A stream already at or past its end gives a size of zero, so an empty string comes back after
  // a zero-length read.
  const std::int64_t size = stream.Size() - stream.Position();
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  stream.ReadBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  return bytes;
}

void WriteBytes(TStream& stream, const std::string& bytes) {
  stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

// The message takes the file name expanded to its full form and the system's text for the error
// code, both converted to the ANSI code page.
[[noreturn]] void RaiseCreateError(std::u16string_view fileName, DWORD error) {
  throw EFCreateError(SFCreateErrorEx, {platform::WideToAnsi(WideExpandFileName(fileName)),
                                        platform::WideToAnsi(WideSysErrorMessage(error))});
}

// A new file beside the one being rewritten, removed again unless it is kept.
class SiblingFile {
 public:
  // CREATE_NEW fails rather than overwrite, so a name already taken (ERROR_FILE_EXISTS) only draws
  // another number below 1000000. Any other failure ends the loop with an invalid handle, and the
  // error is still in GetLastError for the caller.
  explicit SiblingFile(std::u16string_view fileName) {
    std::random_device random;
    do {
      name_ = std::u16string(fileName) + u".~" + platform::AnsiToWide(std::to_string(random() % 1000000));
      handle_ =
          WideCreateFile(name_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, 0);
    } while (handle_ == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS);
  }
  // The partial file is closed and deleted on every path that leaves without Keep, including
  // exceptions from the write, the flush or the move.
  ~SiblingFile() {
    Close();
    if (!kept_) DeleteFileW(name_.c_str());
  }
  SiblingFile(const SiblingFile&) = delete;
  SiblingFile& operator=(const SiblingFile&) = delete;

  HANDLE Handle() const { return handle_; }
  const std::u16string& Name() const { return name_; }
  void Close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE));
  }
  void Keep() { kept_ = true; }

 private:
  std::u16string name_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  bool kept_ = false;
};

// Rewrites a file whole: the bytes go to a new file beside it, which takes the old
// one's place only once it is complete and on disk, so that a failed save never
// leaves a damaged file. Raises EFCreateError when the file cannot be replaced and
// EWriteError when the bytes cannot be written.
void ReplaceFileWhole(std::u16string_view fileName, const TMemoryStream& content) {
  SiblingFile sibling(fileName);
  // No new file could be made, for example because a folder is missing; this is raised before the
  // target is touched.
  if (sibling.Handle() == INVALID_HANDLE_VALUE) RaiseCreateError(fileName, GetLastError());
  THandleStream stream(sibling.Handle());
  stream.WriteBuffer(content.Memory().data(), static_cast<std::int32_t>(content.Memory().size()));
  // The bytes must reach the disk before the rename, or a crash after the move could leave the
  // target name on an incomplete file.
  if (!FlushFileBuffers(sibling.Handle())) throw EWriteError(std::string(SWriteError));
  // The file was created with share mode 0, so it is closed before it is moved.
  sibling.Close();
  const std::u16string target(fileName);
  // MOVEFILE_REPLACE_EXISTING puts the complete file in place of the old one, and
  // MOVEFILE_WRITE_THROUGH returns only once the move itself is on disk. If the move fails, the
  // old file is untouched and the sibling's destructor deletes the new one.
  if (!MoveFileExW(sibling.Name().c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    RaiseCreateError(fileName, GetLastError());
  }
  sibling.Keep();
}

}  // namespace

// ---- character sets ----

TTextCharSet AutoDetectCharacterSet(TStream& stream) {
  // Example: for EF BB BF 41 the first read gets EF BB, which is neither UTF-16 mark. The position
  // goes back, all three bytes are read, and csUtf8 is returned with the position on the 41.
  const std::int64_t start = stream.Position();
  const std::int64_t remaining = stream.Size() - start;
  unsigned char mark[3] = {};
  if (remaining >= 2 && stream.Read(mark, 2) == 2) {
    if (mark[0] == 0xFF && mark[1] == 0xFE) return csUnicode;
    if (mark[0] == 0xFE && mark[1] == 0xFF) return csUnicodeSwapped;
  }
  // A pair that is not a mark has still moved the position, so the position is restored before the
  // three-byte test.
  stream.SetPosition(start);
  if (remaining >= 3 && stream.Read(mark, 3) == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
    return csUtf8;
  }
  stream.SetPosition(start);
  return csAnsi;
}

// ---- TAnsiStrings ----

void TAnsiStrings::LoadFromStream(TStream& stream) { LoadFromStreamEx(stream, CP_ACP); }

void TAnsiStrings::SaveToStream(TStream& stream) const { SaveToStreamEx(stream, CP_ACP); }

TAnsiStringsForWideStringsAdapter::TAnsiStringsForWideStringsAdapter(TWideStrings& wideStrings,
                                                                     UINT adapterCodePage)
    : wideStrings_(wideStrings), adapterCodePage_(adapterCodePage) {}

UINT TAnsiStringsForWideStringsAdapter::AdapterCodePage() const {
  return adapterCodePage_ == 0 ? DefaultCodePage : adapterCodePage_;
}

std::string TAnsiStringsForWideStringsAdapter::Get(int index) const {
  return WideToCodePage(wideStrings_.Get(index), AdapterCodePage());
}

int TAnsiStringsForWideStringsAdapter::GetCount() const { return wideStrings_.GetCount(); }

void TAnsiStringsForWideStringsAdapter::Clear() { wideStrings_.Clear(); }

void TAnsiStringsForWideStringsAdapter::Delete(int index) { wideStrings_.Delete(index); }

void TAnsiStringsForWideStringsAdapter::Insert(int index, const std::string& s) {
  wideStrings_.Insert(index, WideFromCodePage(s, AdapterCodePage()));
}

void TAnsiStringsForWideStringsAdapter::Put(int index, const std::string& s) {
  wideStrings_.Put(index, WideFromCodePage(s, AdapterCodePage()));
}

TObject* TAnsiStringsForWideStringsAdapter::GetObject(int index) const {
  return wideStrings_.GetObject(index);
}

void TAnsiStringsForWideStringsAdapter::PutObject(int index, TObject* object) {
  wideStrings_.PutObject(index, object);
}

// Forwarded to BeginUpdate and EndUpdate, so the wide list's own update counting decides when its
// events fire.
void TAnsiStringsForWideStringsAdapter::SetUpdateState(bool updating) {
  if (updating) {
    wideStrings_.BeginUpdate();
  } else {
    wideStrings_.EndUpdate();
  }
}

// The code page passed here is used instead of the adapter's own. The bytes are read and converted
// before the wide list is touched, and SetText then replaces the whole list.
void TAnsiStringsForWideStringsAdapter::LoadFromStreamEx(TStream& stream, UINT codePage) {
  const std::u16string text = WideFromCodePage(ReadRemaining(stream), codePage);
  TStringsUpdate<std::u16string> update(wideStrings_);
  wideStrings_.SetText(text);
}

void TAnsiStringsForWideStringsAdapter::SaveToStreamEx(TStream& stream, UINT codePage) const {
  WriteBytes(stream, WideToCodePage(wideStrings_.Text(), codePage));
}

// ---- TUniStrings ----

TUniStrings::TUniStrings() = default;

TAnsiStrings& TUniStrings::AnsiStrings() {
  // Created with code page 0, so it converts in DefaultCodePage. It refers to this list and is
  // owned by it, so it never outlives the list.
  if (!ansiStrings_) ansiStrings_ = std::make_unique<TAnsiStringsForWideStringsAdapter>(*this, 0);
  return *ansiStrings_;
}

void TUniStrings::SetAnsiStrings(const TStrings& value) { AnsiStrings().Assign(value); }

void TUniStrings::LoadFromFile(std::u16string_view fileName) {
  TUniFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
  // Detection here only records the character set. The position goes back to 0, so LoadFromStream
  // finds the mark again and skips it.
  LastFileCharSet = AutoDetectCharacterSet(stream);
  stream.SetPosition(0);
  LoadFromStream(stream);
}

void TUniStrings::LoadFromStream(TStream& stream) { LoadFromStreamWithBom(stream, true); }

void TUniStrings::LoadFromStreamWithBom(TStream& stream, bool detectBom) {
  TStringsUpdate<std::u16string> update(*this);
  // When detectBom is false, the bytes are read as UTF-16LE from the current position, so a mark
  // there would become the first character of the text.
  const TTextCharSet charSet = detectBom ? AutoDetectCharacterSet(stream) : csUnicode;
  const std::string bytes = ReadRemaining(stream);
  std::u16string text;
  switch (charSet) {
    case csUnicode:
    case csUnicodeSwapped:
      text = platform::Utf16LeToWide(bytes);
      // Every unit is swapped, NUL units included, so that no part stays big-endian.
      if (charSet == csUnicodeSwapped) SwapUtf16ByteOrder(text.data(), text.size());
      break;
    case csUtf8:
      text = UTF8ToWideString(bytes);
      break;
    case csAnsi:
      text = WideFromCodePage(bytes, DefaultCodePage);
      break;
  }
  SetText(text);
}

void TUniStrings::SaveToFile(std::u16string_view fileName) const {
  TMemoryStream content;
  SaveToStream(content);
  ReplaceFileWhole(fileName, content);
}

void TUniStrings::SaveToStream(TStream& stream) const { SaveToStreamWithBom(stream, true); }

void TUniStrings::SaveToStreamWithBom(TStream& stream, bool writeBom) const {
  std::string bytes = writeBom ? std::string("\xFF\xFE") : std::string();
  bytes += platform::WideToUtf16Le(Text());
  WriteBytes(stream, bytes);
}

// ---- TUniStringList ----

void TUniStringList::CheckIndex(int index, int limit) const {
  if (index < 0 || index >= limit) Error(SListIndexError, index);
}

std::u16string TUniStringList::Get(int index) const {
  CheckIndex(index, GetCount());
  return items_[static_cast<std::size_t>(index)].string;
}

TObject* TUniStringList::GetObject(int index) const {
  CheckIndex(index, GetCount());
  return items_[static_cast<std::size_t>(index)].object;
}

void TUniStringList::Put(int index, const std::u16string& s) {
  // Replacing a string could break the order, so a sorted list refuses it even for an equal
  // string; PutObject has no such rule.
  if (sorted_) Error(SSortedListError, 0);
  CheckIndex(index, GetCount());
  Changing();
  items_[static_cast<std::size_t>(index)].string = s;
  Changed();
}

void TUniStringList::PutObject(int index, TObject* object) {
  CheckIndex(index, GetCount());
  Changing();
  items_[static_cast<std::size_t>(index)].object = object;
  Changed();
}

void TUniStringList::SetCapacity(int capacity) {
  if (capacity < GetCount()) Error(SListCapacityError, capacity);
  if (capacity > capacity_) items_.reserve(static_cast<std::size_t>(capacity));
  capacity_ = capacity;
}

// Only the capacity the list reports grows: the storage grows as items come, so a
// list of one string (a list item's sub-items) holds room for one, not four.
void TUniStringList::Grow() { capacity_ += capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4; }

void TUniStringList::SetUpdateState(bool updating) {
  // While updating_ is set, Changing and Changed raise no events; clearing it and then calling
  // Changed gives one OnChange for the whole batch.
  updating_ = updating;
  if (updating) {
    Changing();
  } else {
    Changed();
  }
}

void TUniStringList::Changed() {
  if (!updating_ && OnChange) OnChange(this);
}

void TUniStringList::Changing() {
  if (!updating_ && OnChanging) OnChanging(this);
}

int TUniStringList::CompareStrings(const std::u16string& a, const std::u16string& b) const {
  // The third argument asks to ignore case, so it is the inverse of caseSensitive_.
  return platform::CompareText(a, b, !caseSensitive_);
}

int TUniStringList::Add(const std::u16string& s) { return AddObject(s, nullptr); }

int TUniStringList::AddObject(const std::u16string& s, TObject* object) {
  int index = GetCount();
  // An unsorted list skips the search and appends at GetCount(). A sorted list inserts at Find's
  // index, which keeps the order: for [a, c], Add(b) inserts at 1 and returns 1. With dupAccept,
  // an equal string goes in before the first equal item.
  if (sorted_ && Find(s, index)) {
    if (Duplicates == dupIgnore) return index;
    if (Duplicates == dupError) Error(SDuplicateString, 0);
  }
  InsertItem(index, s, object);
  return index;
}

void TUniStringList::InsertItem(int index, const std::u16string& s, TObject* object) {
  Changing();
  if (GetCount() == capacity_) Grow();
  items_.insert(items_.begin() + index, Item{s, object});
  Changed();
}

void TUniStringList::Insert(int index, const std::u16string& s) { InsertObject(index, s, nullptr); }

void TUniStringList::InsertObject(int index, const std::u16string& s, TObject* object) {
  if (sorted_) Error(SSortedListError, 0);
  CheckIndex(index, GetCount() + 1);
  InsertItem(index, s, object);
}

void TUniStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  items_.clear();
  // Both the storage and the reported capacity go back to zero, so Grow starts again from 0,
  // giving 4, 8, 12, 28 and so on.
  items_.shrink_to_fit();
  capacity_ = 0;
  Changed();
}

void TUniStringList::Delete(int index) {
  CheckIndex(index, GetCount());
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

void TUniStringList::Exchange(int index1, int index2) {
  CheckIndex(index1, GetCount());
  CheckIndex(index2, GetCount());
  Changing();
  std::swap(items_[static_cast<std::size_t>(index1)], items_[static_cast<std::size_t>(index2)]);
  Changed();
}

// Assumes the items are already in CompareStrings order. Example with [a, c] and s = b: middle 0
// gives a < b, so low becomes 1; middle 1 gives c > b, so high becomes 0; the loop ends with index
// 1, the insertion point.
bool TUniStringList::Find(const std::u16string& s, int& index) const {
  bool found = false;
  int low = 0;
  int high = GetCount() - 1;
  while (low <= high) {
    const int middle = (low + high) / 2;
    const int order = CompareStrings(items_[static_cast<std::size_t>(middle)].string, s);
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle - 1;
      // Unless duplicates are accepted, setting low to middle ends the loop at once on the equal
      // item. With dupAccept the search keeps narrowing leftwards, and low settles on the leftmost
      // equal item.
      if (order == 0) {
        found = true;
        if (Duplicates != dupAccept) low = middle;
      }
    }
  }
  index = low;
  return found;
}

int TUniStringList::IndexOf(const std::u16string& s) const {
  // The binary search only holds for a sorted list; any other list uses the base class's search.
  if (!sorted_) return TUniStrings::IndexOf(s);
  int index = 0;
  return Find(s, index) ? index : -1;
}

int TUniStringList::IndexOfName(const std::u16string& name) const {
  if (!sorted_) return TUniStrings::IndexOfName(name);
  // Find puts index on the first item not ordered before name plus separator, and that item counts
  // only if it starts with the prefix under the same case rule. Example: Size with separator '='
  // gives Size=, which matches Size=3 at index 1 in [Name=a, Size=3].
  std::u16string prefix = name;
  prefix += NameValueSeparator;
  int index = 0;
  Find(prefix, index);
  if (index < GetCount()) {
    const std::u16string& line = items_[static_cast<std::size_t>(index)].string;
    if (line.size() >= prefix.size() && CompareStrings(line.substr(0, prefix.size()), prefix) == 0)
      return index;
  }
  return -1;
}

void TUniStringList::Sort() {
  // The comparator gets indexes rather than strings, so it reads the items through the list while
  // QuickSort moves them.
  CustomSort([](TUniStringList& list, int index1, int index2) {
    return list.CompareStrings(list.items_[static_cast<std::size_t>(index1)].string,
                               list.items_[static_cast<std::size_t>(index2)].string);
  });
}

void TUniStringList::CustomSort(const TUniStringListSortCompare& compare) {
  // A sorted list is taken as already in order, so re-sorting one requires sorted_ to be cleared
  // first, as SetCaseSensitive does. Lists with fewer than two items raise no events.
  if (sorted_ || GetCount() < 2) return;
  Changing();
  QuickSort(0, GetCount() - 1, compare);
  Changed();
}

// Hoare partition around the middle item, which is followed when it moves; recursion
// on the left part, iteration on the right. The bounds guard a comparison that is not
// a consistent order.
void TUniStringList::QuickSort(int low, int high, const TUniStringListSortCompare& compare) {
  while (low < high) {
    int i = low;
    int j = high;
    // The comparator works on indexes, so the pivot is an index and not a copy. Whenever a swap
    // carries the pivot item to the other position, the index must follow it.
    int pivot = (low + high) / 2;
    do {
      while (i < high && compare(*this, i, pivot) < 0) ++i;
      while (j > low && compare(*this, j, pivot) > 0) --j;
      if (i <= j) {
        std::swap(items_[static_cast<std::size_t>(i)], items_[static_cast<std::size_t>(j)]);
        if (pivot == i) {
          pivot = j;
        } else if (pivot == j) {
          pivot = i;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    if (low < j) QuickSort(low, j, compare);
    low = i;
  }
}

void TUniStringList::SetSorted(bool value) {
  if (value == sorted_) return;
  // Sort runs while sorted_ is still false, because CustomSort returns early on a sorted list.
  // Turning sorting off leaves the order as it is.
  if (value) Sort();
  sorted_ = value;
}

void TUniStringList::SetCaseSensitive(bool value) {
  if (value == caseSensitive_) return;
  // sorted_ is lowered for the call so that CustomSort does not skip it; afterwards Find and
  // IndexOf use the new rule on a matching order.
  caseSensitive_ = value;
  if (sorted_) {
    sorted_ = false;
    Sort();
    sorted_ = true;
  }
}

// ---- TUniFileStream ----

TUniFileStream::TUniFileStream(std::u16string_view fileName, WORD mode)
    : THandleStream(mode == fmCreate ? WideFileCreate(fileName) : WideFileOpen(fileName, mode)) {
  if (handle_ != INVALID_HANDLE_VALUE) return;
  // The code is taken at once, before the message-building calls below can change it.
  const DWORD error = GetLastError();
  if (mode == fmCreate) RaiseCreateError(fileName, error);
  throw EFOpenError(SFOpenErrorEx, {platform::WideToAnsi(WideExpandFileName(fileName)),
                                    platform::WideToAnsi(WideSysErrorMessage(error))});
}

TUniFileStream::~TUniFileStream() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}
