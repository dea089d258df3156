/*
 * TBasicStrings, for 8-bit and wide text, builds its list operations only from Get, GetCount,
 * Insert, Delete, Clear and the object accessors. These operations cover finding, exchanging, name
 * and value access, whole text, and stream loading and saving, so a derived list supplies the
 * storage. The base keeps no objects: GetObject answers null and PutObject drops its argument
 * unless a derived list overrides them. Stream bytes are 8-bit text as it is or wide text as
 * UTF-16LE, through the TextBytes and TextFromBytes pairs.
 */
#include "platform/classlib/strings.h"

#include <cstring>
#include <vector>

#include "platform/base/text.h"
#include "platform/classlib/exceptions.h"
#include "platform/classlib/streams.h"

namespace {

int CompareWithoutCase(const std::string& a, const std::string& b) {
  // The 8-bit strings are widened first, so both string kinds compare through the same routine.
  return platform::CompareText(platform::AnsiToWide(a), platform::AnsiToWide(b), true);
}

int CompareWithoutCase(const std::u16string& a, const std::u16string& b) {
  return platform::CompareText(a, b, true);
}

// The list's text as bytes on a stream, and back: 8-bit text as it is, wide text as
// UTF-16LE.
std::string TextBytes(const std::string& text) { return text; }
std::string TextBytes(const std::u16string& text) { return platform::WideToUtf16Le(text); }
void TextFromBytes(const std::string& bytes, std::string& text) { text = bytes; }
void TextFromBytes(const std::string& bytes, std::u16string& text) { text = platform::Utf16LeToWide(bytes); }

}  // namespace

template <typename S>
TObject* TBasicStrings<S>::GetObject(int /*index*/) const {
  return nullptr;
}

template <typename S>
void TBasicStrings<S>::PutObject(int /*index*/, TObject* /*object*/) {}

template <typename S>
void TBasicStrings<S>::Put(int index, const String& s) {
  // The object is read before Delete shifts the following line into this index, and it is handed
  // on to the new line.
  TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, s, object);
}

template <typename S>
int TBasicStrings<S>::CompareStrings(const String& a, const String& b) const {
  return CompareWithoutCase(a, b);
}

template <typename S>
int TBasicStrings<S>::Add(const String& s) {
  // The count before inserting is where the new line lands, so it is also the answer.
  const int index = GetCount();
  Insert(index, s);
  return index;
}

template <typename S>
int TBasicStrings<S>::AddObject(const String& s, TObject* object) {
  const int index = Add(s);
  PutObject(index, object);
  return index;
}

template <typename S>
void TBasicStrings<S>::Exchange(int index1, int index2) {
  TStringsUpdate<S> update(*this);
  // Index1's object and text are saved before index2's overwrite them. Put keeps each slot's old
  // object, so PutObject then sets the exchanged objects.
  TObject* object = GetObject(index1);
  String text = Get(index1);
  Put(index1, Get(index2));
  PutObject(index1, GetObject(index2));
  Put(index2, text);
  PutObject(index2, object);
}

template <typename S>
int TBasicStrings<S>::IndexOf(const String& s) const {
  for (int i = 0; i < GetCount(); ++i) {
    // The first match wins; -1 when there is none.
    if (CompareStrings(Get(i), s) == 0) return i;
  }
  return -1;
}

template <typename S>
int TBasicStrings<S>::IndexOfName(const String& name) const {
  for (int i = 0; i < GetCount(); ++i) {
    const String line = Get(i);
    // Lines without the separator never match, and only the part before the first separator is
    // compared: with '=' as separator, "Mode=a=b" matches the name "Mode".
    const auto separator = line.find(NameValueSeparator);
    if (separator != String::npos && CompareStrings(line.substr(0, separator), name) == 0) return i;
  }
  return -1;
}

template <typename S>
void TBasicStrings<S>::InsertObject(int index, const String& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

template <typename S>
int TBasicStrings<S>::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (GetObject(i) == object) return i;
  }
  return -1;
}

template <typename S>
S TBasicStrings<S>::Text() const {
  String text;
  for (int i = 0; i < GetCount(); ++i) {
    text += Get(i);
    // Each line, the last included, is followed by CR LF: ["a", "b"] gives "a\r\nb\r\n", and an
    // empty list gives empty text.
    text += Char('\r');
    text += Char('\n');
  }
  return text;
}

template <typename S>
void TBasicStrings<S>::SetText(const String& text) {
  TStringsUpdate<S> update(*this);
  Clear();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = at;
    while (end < text.size() && text[end] != Char('\r') && text[end] != Char('\n')) ++end;
    Add(text.substr(at, end - at));
    // One CR and then one LF form a single break, so "\r\n", "\r" and "\n" each end one line.
    // "a\r\nb\rc\n" gives a, b, c, and a break at the very end adds no empty line, while "a\n\rb"
    // gives a, an empty line, then b.
    if (end < text.size() && text[end] == Char('\r')) ++end;
    if (end < text.size() && text[end] == Char('\n')) ++end;
    at = end;
  }
}

template <typename S>
S TBasicStrings<S>::Names(int index) const {
  const String line = Get(index);
  const auto separator = line.find(NameValueSeparator);
  // A line without the separator has an empty name.
  return separator == String::npos ? String() : line.substr(0, separator);
}

template <typename S>
S TBasicStrings<S>::Values(const String& name) const {
  const int index = IndexOfName(name);
  if (index < 0) return String();
  const String line = Get(index);
  // The value is everything after the first separator; a missing name and an empty value both
  // answer empty text.
  return line.substr(line.find(NameValueSeparator) + 1);
}

template <typename S>
void TBasicStrings<S>::SetValues(const String& name, const String& value) {
  int index = IndexOfName(name);
  // An empty value removes the name's line, or does nothing when there is none.
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  String line = name;
  line += NameValueSeparator;
  line += value;
  if (index < 0) {
    Add(line);
  } else {
    // Put keeps the object of the replaced line.
    Put(index, line);
  }
}

template <typename S>
void TBasicStrings<S>::BeginUpdate() {
  // Updates nest: only the first BeginUpdate and the matching last EndUpdate call SetUpdateState,
  // and an EndUpdate with no open update is ignored.
  if (updateCount_++ == 0) SetUpdateState(true);
}

template <typename S>
void TBasicStrings<S>::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}

template <typename S>
void TBasicStrings<S>::Assign(const TBasicStrings& source) {
  // Assigning a list to itself returns early, since Clear would otherwise empty the source before
  // it is read.
  if (&source == this) return;
  TStringsUpdate<S> update(*this);
  Clear();
  NameValueSeparator = source.NameValueSeparator;
  AddStrings(source);
}

template <typename S>
void TBasicStrings<S>::AddStrings(const TBasicStrings& source) {
  TStringsUpdate<S> update(*this);
  // Lines and their objects are appended after any existing ones.
  const int count = source.GetCount();
  for (int i = 0; i < count; ++i) AddObject(source.Get(i), source.GetObject(i));
}

template <typename S>
void TBasicStrings<S>::LoadFromStream(TStream& stream) {
  TStringsUpdate<S> update(*this);
  // Reads from the current position to the end; a size of -1 or a position past the end gives no
  // bytes.
  const std::int64_t size = stream.Size() - stream.Position();
  std::string bytes(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  stream.ReadBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  String text;
  TextFromBytes(bytes, text);
  // The decoded text replaces all the list's lines.
  SetText(text);
}

template <typename S>
void TBasicStrings<S>::SaveToStream(TStream& stream) const {
  // Wide lists write UTF-16LE, each line with its CR LF.
  const std::string bytes = TextBytes(Text());
  stream.WriteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

template <typename S>
void TBasicStrings<S>::Error(std::string_view message, int index) {
  // The index goes into the message as decimal text.
  throw EStringListError(message, {std::to_string(index)});
}

// Explicit instantiation makes this file provide these member definitions for both string types.
template class TBasicStrings<std::string>;
template class TBasicStrings<std::u16string>;
