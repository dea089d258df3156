/*
 * Supplies shared item handlers for wide-string items, name/value/cardinal pair items and cardinal
 * items, and key handlers for cardinal and wide-string keys, plus the field accessors and hash
 * functions they use. A string field holds an owning pointer to a heap std::u16string, nil for
 * empty, and is read and written with memcpy because fields are unaligned. Each public handler
 * function configures its handler once in a function-local static and returns that same pointer on
 * every later call. Streaming writes the known fields first, then any raw trailing bytes of a
 * larger item type, while the header records a logical item size that a load checks against the
 * handler.
 */
#include "controls/htmllabel/mk_handlers.h"

#include <cstring>
#include <memory>

#include "controls/htmllabel/mk_streams.h"
#include "controls/htmllabel/mk_utils.h"

namespace {

// Copies the pointer out of a possibly unaligned field; a plain dereference of a cast pointer
// could be a misaligned load.
std::u16string* PointerAt(const void* at) {
  std::u16string* p;
  std::memcpy(&p, at, sizeof p);  // NOLINT(bugprone-sizeof-expression): the slot holds the pointer
  return p;
}

void SetPointerAt(void* at, std::u16string* p) {
  std::memcpy(at, &p, sizeof p);  // NOLINT(bugprone-sizeof-expression): the slot holds the pointer
}

void InitStringAt(void* at) { SetPointerAt(at, nullptr); }

// delete on nil does nothing, and resetting the slot to nil lets a second free or a later
// MkStringAt see an empty string.
void FreeStringAt(void* at) {
  delete PointerAt(at);
  SetPointerAt(at, nullptr);
}

// The cast is unchecked: every reader and writer handed to these handlers must really be the
// binary kind.
TMkBinaryReader& Binary(TMkReader* reader) { return *static_cast<TMkBinaryReader*>(reader); }
TMkBinaryWriter& Binary(TMkWriter* writer) { return *static_cast<TMkBinaryWriter*>(writer); }

// The bytes of an item beyond the fields its handler knows (a descendant item type)
// travel raw after the known fields.
struct ItemShape {
  std::int32_t memorySize;   // bytes of the known fields in memory
  std::int32_t logicalSize;  // their size as the stream format records it
};
// The recorded size does not depend on kMkStringFieldSize: a string item records 4 and a pair
// records 12 whatever the in-memory field width is.
constexpr ItemShape kStringShape{static_cast<std::int32_t>(kMkStringFieldSize), 4};
constexpr ItemShape kPairShape{static_cast<std::int32_t>(2 * kMkStringFieldSize + 4), 12};
constexpr ItemShape kCardinalShape{4, 4};

// Negative when the item is smaller than the known fields; WriteExtra and ReadExtra then move
// nothing, but the header still adds the negative value.
std::int32_t ExtraBytes(TMkContainer* container, const ItemShape& shape) {
  return container->ItemHandler()->ItemSize() - shape.memorySize;
}

template <const ItemShape& Shape>
void WriteHeader(TMkContainer* container, TMkWriter* writer, std::intptr_t) {
  // A pair item exactly kPairShape.memorySize long has extra 0 and records 12; one 8 bytes longer
  // records 20.
  Binary(writer).WriteInteger(Shape.logicalSize + ExtraBytes(container, Shape));
}

template <const ItemShape& Shape>
void ReadHeader(TMkContainer* container, TMkReader* reader, std::intptr_t) {
  std::int32_t size = Binary(reader).ReadInteger();
  // A load rejects a recorded size that differs, for example 20 from a longer pair type read by a
  // handler expecting 12.
  if (size != Shape.logicalSize + ExtraBytes(container, Shape)) {
    container->ItemHandler()->RaiseError("Invalid ItemSize (" + std::to_string(size) + ")");
  }
}

template <const ItemShape& Shape>
void WriteExtra(TMkContainer* container, TMkWriter* writer, const void* item) {
  std::int32_t extra = ExtraBytes(container, Shape);
  if (extra > 0) Binary(writer).WriteBuffer(MkBytes(item) + Shape.memorySize, extra);
}

template <const ItemShape& Shape>
void ReadExtra(TMkContainer* container, TMkReader* reader, void* item) {
  std::int32_t extra = ExtraBytes(container, Shape);
  if (extra > 0) Binary(reader).ReadBuffer(MkBytes(item) + Shape.memorySize, extra);
}

// ---- wide string items ----

void StringCopy(const void* source, void* destination) { MkSetStringAt(destination, MkStringAt(source)); }

// The field order here must match StringRead: the string first, then the trailing bytes.
void StringWrite(TMkContainer* container, TMkWriter* writer, const void* item, std::intptr_t) {
  Binary(writer).WriteWideString(MkStringAt(item));
  WriteExtra<kStringShape>(container, writer, item);
}

// MkSetStringAt reuses the slot's current pointer, so the item must already hold nil or an owned
// string.
void StringRead(TMkContainer* container, TMkReader* reader, void* item, std::intptr_t) {
  MkSetStringAt(item, Binary(reader).ReadWideString());
  ReadExtra<kStringShape>(container, reader, item);
}

// ---- pair and cardinal items ----

void PairInit(void* item) {
  // Both string slots are set to nil before anything can call MkSetStringAt on them.
  InitStringAt(MkBytes(item) + kMkPairNameOffset);
  InitStringAt(MkBytes(item) + kMkPairValueOffset);
  MkSetCardinalAt(MkBytes(item) + kMkPairDataOffset, 0);
}

// The data cardinal owns nothing, so only the two strings need freeing.
void PairFree(void* item) {
  FreeStringAt(MkBytes(item) + kMkPairNameOffset);
  FreeStringAt(MkBytes(item) + kMkPairValueOffset);
}

void PairCopy(const void* source, void* destination) {
  MkSetStringAt(MkBytes(destination) + kMkPairNameOffset, MkStringAt(MkBytes(source) + kMkPairNameOffset));
  MkSetStringAt(MkBytes(destination) + kMkPairValueOffset, MkStringAt(MkBytes(source) + kMkPairValueOffset));
  MkSetCardinalAt(MkBytes(destination) + kMkPairDataOffset,
                  MkCardinalAt(MkBytes(source) + kMkPairDataOffset));
}

// Written as name, value, data, then extra bytes; PairRead reads them back in that order.
void PairWrite(TMkContainer* container, TMkWriter* writer, const void* item, std::intptr_t) {
  Binary(writer).WriteWideString(MkStringAt(MkBytes(item) + kMkPairNameOffset));
  Binary(writer).WriteWideString(MkStringAt(MkBytes(item) + kMkPairValueOffset));
  Binary(writer).WriteCardinal(MkCardinalAt(MkBytes(item) + kMkPairDataOffset));
  WriteExtra<kPairShape>(container, writer, item);
}

void PairRead(TMkContainer* container, TMkReader* reader, void* item, std::intptr_t) {
  MkSetStringAt(MkBytes(item) + kMkPairNameOffset, Binary(reader).ReadWideString());
  MkSetStringAt(MkBytes(item) + kMkPairValueOffset, Binary(reader).ReadWideString());
  MkSetCardinalAt(MkBytes(item) + kMkPairDataOffset, Binary(reader).ReadCardinal());
  ReadExtra<kPairShape>(container, reader, item);
}

// ---- cardinal items ----

void CardinalInit(void* item) { MkSetCardinalAt(item, 0); }
// Also serves as the cardinal key handler's store function, because a stored cardinal key is
// simply a copy.
void CardinalCopy(const void* source, void* destination) {
  MkSetCardinalAt(destination, MkCardinalAt(source));
}

void CardinalWrite(TMkContainer* container, TMkWriter* writer, const void* item, std::intptr_t) {
  Binary(writer).WriteCardinal(MkCardinalAt(item));
  WriteExtra<kCardinalShape>(container, writer, item);
}

void CardinalRead(TMkContainer* container, TMkReader* reader, void* item, std::intptr_t) {
  MkSetCardinalAt(item, Binary(reader).ReadCardinal());
  ReadExtra<kCardinalShape>(container, reader, item);
}

// ---- keys ----

std::uint32_t CardinalKeyHash(const void* key) { return MkCardinalHash(MkCardinalAt(key)); }
bool CardinalSameKeys(const void* key, const void* stored) {
  return MkCardinalAt(key) == MkCardinalAt(stored);
}

void CardinalReadKey(TMkContainer*, TMkReader* reader, void* key, std::intptr_t) {
  MkSetCardinalAt(key, Binary(reader).ReadCardinal());
}

void CardinalWriteKey(TMkContainer*, TMkWriter* writer, const void* key, std::intptr_t) {
  Binary(writer).WriteCardinal(MkCardinalAt(key));
}

// Narrows the size to the int32 length that the buffer hash functions take.
std::int32_t Length(const std::u16string& s) { return static_cast<std::int32_t>(s.size()); }

std::uint32_t StringKeyHash(const void* key) {
  const std::u16string& s = MkStringAt(key);
  return MkStringHash(s.data(), Length(s));
}

std::uint32_t StringKeyHashNoCase(const void* key) {
  const std::u16string& s = MkStringAt(key);
  return MkStringHashNoCase(s.data(), Length(s));
}

bool StringSameKeys(const void* key, const void* stored) {
  return TextEquals(MkStringAt(key), MkStringAt(stored));
}

bool StringSameKeysNoCase(const void* key, const void* stored) {
  return TextEqualsNoCase(MkStringAt(key), MkStringAt(stored));
}

bool StringSameKeyBuf(const char16_t* buffer, std::int32_t length, const void* stored) {
  return BufferEqualsText(buffer, length, MkStringAt(stored));
}

bool StringSameKeyBufNoCase(const char16_t* buffer, std::int32_t length, const void* stored) {
  return BufferEqualsTextNoCase(buffer, length, MkStringAt(stored));
}

// The destination is raw entry memory, so it is set to nil first; otherwise MkSetStringAt would
// treat leftover bytes as a pointer and assign into it or delete it.
void StringStoreKey(const void* key, void* destination) {
  InitStringAt(destination);
  MkSetStringAt(destination, MkStringAt(key));
}

// A zero length leaves the slot nil, which MkStringAt answers as the empty string.
void StringStoreKeyBuf(const char16_t* buffer, std::int32_t length, void* destination) {
  InitStringAt(destination);
  MkSetStringAt(destination, std::u16string_view(buffer, static_cast<std::size_t>(length)));
}

// Like StringRead, this needs the key slot to hold nil or an owned string already.
void StringReadKey(TMkContainer*, TMkReader* reader, void* key, std::intptr_t) {
  MkSetStringAt(key, Binary(reader).ReadWideString());
}

void StringWriteKey(TMkContainer*, TMkWriter* writer, const void* key, std::intptr_t) {
  Binary(writer).WriteWideString(MkStringAt(key));
}

// Owns a shared handler until the program ends.
template <typename Handler>
struct Shared {
  // The handler is configured right after it is allocated, before any container can take a use of
  // it.
  explicit Shared(void (*configure)(Handler&)) : handler(new Handler) { configure(*handler); }
  // A container still alive at exit keeps its handler: a destructor must not raise.
  ~Shared() {
    // Free raises while a container holds the handler, so a handler still in use at exit is left
    // allocated instead.
    if (handler->UseCount() == 0) handler->Free();
  }
  Handler* handler;
};

// The case-sensitive and case-insensitive handlers share these settings and differ only in how
// they hash and compare keys.
void ConfigureStringKeys(TMkKeyHandler& h) {
  h.SetKeySize(static_cast<std::int32_t>(kMkStringFieldSize));
  h.SetOnStoreKey(StringStoreKey);
  h.SetOnStoreKeyBuf(StringStoreKeyBuf);
  h.SetOnFreeKey(FreeStringAt);
  h.SetOnReadKey(StringReadKey);
  h.SetOnWriteKey(StringWriteKey);
}

}  // namespace

// nil reads as a shared static empty string, so callers always get a valid reference; it stays
// valid only until the field is next changed.
const std::u16string& MkStringAt(const void* at) {
  static const std::u16string empty;
  const std::u16string* p = PointerAt(at);
  return p != nullptr ? *p : empty;
}

// Keeps the rule that an empty string is never stored: an empty value deletes the string and
// stores nil, otherwise the existing string is reused or a new one is allocated. The slot must
// hold nil or an owned pointer.
void MkSetStringAt(void* at, std::u16string_view value) {
  std::u16string* p = PointerAt(at);
  if (value.empty()) {
    delete p;
    SetPointerAt(at, nullptr);
  } else if (p != nullptr) {
    p->assign(value);
  } else {
    SetPointerAt(at, new std::u16string(value));
  }
}

// Reads four bytes in host byte order from a possibly unaligned address.
std::uint32_t MkCardinalAt(const void* at) {
  std::uint32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void MkSetCardinalAt(void* at, std::uint32_t value) { std::memcpy(at, &value, sizeof value); }

// Alternating add-shift and xor-shift steps spread every input bit across the word, wrapping
// modulo 2^32; for h = 1 the first step gives 4097, and the second leaves it unchanged because
// 4097 >> 22 is 0.
std::uint32_t MkCardinalHash(std::uint32_t h) {
  h += h << 12;
  h ^= h >> 22;
  h += h << 4;
  h ^= h >> 9;
  h += h << 10;
  h ^= h >> 2;
  h += h << 7;
  h ^= h >> 12;
  return h;
}

std::uint32_t MkStringHash(const char16_t* buffer, std::int32_t length) {
  std::uint32_t h = 0;
  // A base-31 polynomial that wraps modulo 2^32: u"ab" gives 97 * 31 + 98 = 3105, and an empty
  // buffer gives 0.
  for (std::int32_t i = 0; i < length; ++i) h = h * 31 + buffer[i];
  return h;
}

std::uint32_t MkStringHashNoCase(const char16_t* buffer, std::int32_t length) {
  std::uint32_t h = 0;
  // Each character goes through CharFoldCase first, so case variants that it maps alike hash
  // alike.
  for (std::int32_t i = 0; i < length; ++i) h = h * 31 + CharFoldCase(buffer[i]);
  return h;
}

// Built on the first call only; containers count their uses through AddUse and ReleaseUse on the
// returned handler.
TMkItemHandler* MkWideStringItemHandler() {
  static Shared<TMkItemHandler> shared([](TMkItemHandler& h) {
    h.SetItemSize(kStringShape.memorySize);
    h.SetOnInitItem(InitStringAt);
    h.SetOnFreeItem(FreeStringAt);
    h.SetOnCopyItem(StringCopy);
    h.SetOnReadItem(StringRead);
    h.SetOnWriteItem(StringWrite);
    h.SetOnReadHeader(ReadHeader<kStringShape>);
    h.SetOnWriteHeader(WriteHeader<kStringShape>);
  });
  return shared.handler;
}

TMkItemHandler* MkWideString2CardinalItemHandler() {
  static Shared<TMkItemHandler> shared([](TMkItemHandler& h) {
    h.SetItemSize(kPairShape.memorySize);
    h.SetOnInitItem(PairInit);
    h.SetOnFreeItem(PairFree);
    h.SetOnCopyItem(PairCopy);
    h.SetOnReadItem(PairRead);
    h.SetOnWriteItem(PairWrite);
    h.SetOnReadHeader(ReadHeader<kPairShape>);
    h.SetOnWriteHeader(WriteHeader<kPairShape>);
  });
  return shared.handler;
}

// No free handler is set because a cardinal item owns no memory.
TMkItemHandler* MkCardinalItemHandler() {
  static Shared<TMkItemHandler> shared([](TMkItemHandler& h) {
    h.SetItemSize(kCardinalShape.memorySize);
    h.SetOnInitItem(CardinalInit);
    h.SetOnCopyItem(CardinalCopy);
    h.SetOnReadItem(CardinalRead);
    h.SetOnWriteItem(CardinalWrite);
    h.SetOnReadHeader(ReadHeader<kCardinalShape>);
    h.SetOnWriteHeader(WriteHeader<kCardinalShape>);
  });
  return shared.handler;
}

// No buffer hash, buffer comparison or free-key function is set; stored keys are plain four-byte
// copies.
TMkKeyHandler* MkCardinalKeyHandler() {
  static Shared<TMkKeyHandler> shared([](TMkKeyHandler& h) {
    h.SetKeySize(4);
    h.SetOnHashKey(CardinalKeyHash);
    h.SetOnSameKeys(CardinalSameKeys);
    h.SetOnStoreKey(CardinalCopy);
    h.SetOnReadKey(CardinalReadKey);
    h.SetOnWriteKey(CardinalWriteKey);
  });
  return shared.handler;
}

// StringKeyHash and the buffer hash both run MkStringHash over the same characters, so a key
// looked up as a string or as a buffer falls in the same bucket.
TMkKeyHandler* MkWideStringCSKeyHandler() {
  static Shared<TMkKeyHandler> shared([](TMkKeyHandler& h) {
    ConfigureStringKeys(h);
    h.SetOnHashKey(StringKeyHash);
    h.SetOnHashKeyBuf(MkStringHash);
    h.SetOnSameKeys(StringSameKeys);
    h.SetOnSameKeyBuf(StringSameKeyBuf);
  });
  return shared.handler;
}

// Hash and comparison both fold case, so keys that differ only in case that CharFoldCase maps
// alike hash and compare as the same key.
TMkKeyHandler* MkWideStringCIKeyHandler() {
  static Shared<TMkKeyHandler> shared([](TMkKeyHandler& h) {
    ConfigureStringKeys(h);
    h.SetOnHashKey(StringKeyHashNoCase);
    h.SetOnHashKeyBuf(MkStringHashNoCase);
    h.SetOnSameKeys(StringSameKeysNoCase);
    h.SetOnSameKeyBuf(StringSameKeyBufNoCase);
  });
  return shared.handler;
}
