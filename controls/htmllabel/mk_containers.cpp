/*
 * Implements containers that keep fixed-size items as raw bytes and leave each item's setup,
 * teardown, copying and streaming to handler objects: a chained hash reached through a key
 * handler, a doubly linked list, a tree and a contiguous vector. Each container registers itself
 * as a user of its handlers, and the handlers refuse changes to sizes or callbacks while in use,
 * so the byte layout stays fixed for the container's life. Memory comes from Reallocate;
 * RoundCapacity and ShrinkLimit decide how far hash entry arrays and vectors grow and when they
 * shrink. Shared TMkContainer code searches and iterates through each container's Walk, and
 * streams a preamble before each container's own body.
 */
#include "controls/htmllabel/mk_containers.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "controls/htmllabel/mk_streams.h"

namespace {

// Chain terminator and empty-bucket marker; every loop over a chain stops at the first negative
// link, so this value ends it.
constexpr std::int32_t kNone = INT32_MIN;  // 0x80000000: no entry
// Set in the link word of an entry that sits on the free list; live entries never carry it because
// their links are kNone or an index below this bit.
constexpr std::int32_t kDeletedBit = 0x40000000;
// Initial bucket count; SetHashCount ORs 7 into later counts, so every bucket count keeps its low
// three bits set.
constexpr std::int32_t kFirstHashCount = 7;
// Written and compared as exactly four bytes, with no terminator, by WritePreamble and
// ReadPreamble.
constexpr char kHashMagic[] = "MKHC";
constexpr char kListMagic[] = "MKLC";
constexpr char kTreeMagic[] = "MKTC";
constexpr char kVectorMagic[] = "MKVC";

// Shared message for out-of-range indexes in the hash, the vector and a negative vector count.
std::string IndexMessage(std::int32_t index) {
  return "List index out of bounds (" + std::to_string(index) + ")";
}

// realloc that answers the new block or raises; size 0 frees and answers nil.
void* Reallocate(void* block, std::size_t size) {
  if (size == 0) {
    std::free(block);
    return nullptr;
  }
  void* grown = std::realloc(block, size);
  // A failing realloc leaves the old block in place, so throwing here keeps the caller's pointer
  // and its contents valid.
  if (grown == nullptr) throw std::bad_alloc();
  return grown;
}

// Doubles from 1 while the next doubling stays within n; e.g. n = 6 gives 1, 2, 4 and stops at 4.
// Any n below 2 yields 1.
std::int32_t LargestPowerOfTwoAtMost(std::int32_t n) {
  std::int32_t p = 1;
  while (p <= n / 2) p *= 2;
  return p;
}

}  // namespace

void TMkErrorObject::RaiseError(const std::string& text) const {
  throw EMkContainerError("Class " + ClassName() + ": " + text);
}

// Rounds n up to a power of two or to one of the next four quarter steps above it. E.g. n = 100: p
// = 64, step = 16, so 80 and 96 fall short and 112 is returned; n = 5: p = 4, step = 2, answer 6;
// n = 8 is returned as is.
std::int32_t RoundCapacity(std::int32_t n) {
  if (n <= 0) return 0;
  std::int32_t p = LargestPowerOfTwoAtMost(n);
  if (p == n) return p;
  std::int32_t step = std::max(p / 4, 2);
  for (std::int32_t k = 1; k <= 4; ++k) {
    if (p + k * step >= n) return p + k * step;
  }
  return n;
}

// Gives the count below which a block sized for n is shrunk; the answer is the smallest candidate
// above n minus one step. E.g. n = 8: p = 4, step = 2, t = 6, candidates 3, 5, 7 give 7; n = 100:
// p = 64, step = 16, t = 84, answer 97. Values below 3 are returned unchanged.
std::int32_t ShrinkLimit(std::int32_t n) {
  if (n < 3) return n;
  std::int32_t p = LargestPowerOfTwoAtMost(n - 1);
  std::int32_t step = std::max(p / 4, 2);
  std::int32_t t = n - step;
  const std::int32_t candidates[] = {p - step + 1, p + 1, p + 1 + step, p + 1 + 2 * step, p + 1 + 3 * step};
  for (std::int32_t c : candidates) {
    if (c > t) return c;
  }
  return n;
}

// ---- handlers ----

TMkBaseHandler::~TMkBaseHandler() { assert(useCount_ == 0); }

// A handler can only be destroyed this way once no container counts itself as a user; otherwise it
// raises and stays alive.
void TMkBaseHandler::Free() {
  if (useCount_ != 0) RaiseError("ItemHandler in use during destruction");
  delete this;
}

// Called by every setter, so the item size, key size and callbacks cannot change while a container
// relies on them for its byte layout.
void TMkBaseHandler::CheckUnused(const char* what) const {
  if (useCount_ != 0) RaiseError(std::string("ItemHandler in use while ") + what);
}

// Each expansion defines a setter that refuses assignment while the handler is in use, then stores
// the value.
#define MK_SETTER(Class, Name, Type, field) \
  void Class::Set##Name(Type value) {       \
    CheckUnused("assigning " #Name);        \
    (field) = value;                        \
  }

// Changing the item size under a live container would misplace every item offset, hence the in-use
// check.
void TMkItemHandler::SetItemSize(std::int32_t value) {
  CheckUnused("setting ItemSize");
  itemSize_ = value;
}
// The callback setters below follow the same in-use rule as SetItemSize.
MK_SETTER(TMkItemHandler, OnInitItem, TMkInitItem, onInitItem_)
MK_SETTER(TMkItemHandler, OnFreeItem, TMkFreeItem, onFreeItem_)
MK_SETTER(TMkItemHandler, OnCopyItem, TMkCopyItem, onCopyItem_)
MK_SETTER(TMkItemHandler, OnReadItem, TMkReadItem, onReadItem_)
MK_SETTER(TMkItemHandler, OnWriteItem, TMkWriteItem, onWriteItem_)
MK_SETTER(TMkItemHandler, OnReadHeader, TMkReadHeader, onReadHeader_)
MK_SETTER(TMkItemHandler, OnWriteHeader, TMkWriteHeader, onWriteHeader_)

void TMkKeyHandler::SetKeySize(std::int32_t value) {
  // KeySize sets where the item begins inside each hash entry, so it is guarded like ItemSize.
  CheckUnused("setting KeySize");
  keySize_ = value;
}
// Key callbacks are used by TMkHash for hashing, comparing, storing, freeing and streaming keys.
MK_SETTER(TMkKeyHandler, OnHashKey, TMkHashKey, onHashKey_)
MK_SETTER(TMkKeyHandler, OnHashKeyBuf, TMkHashKeyBuf, onHashKeyBuf_)
MK_SETTER(TMkKeyHandler, OnSameKeys, TMkSameKeys, onSameKeys_)
MK_SETTER(TMkKeyHandler, OnSameKeyBuf, TMkSameKeyBuf, onSameKeyBuf_)
MK_SETTER(TMkKeyHandler, OnStoreKey, TMkStoreKey, onStoreKey_)
MK_SETTER(TMkKeyHandler, OnStoreKeyBuf, TMkStoreKeyBuf, onStoreKeyBuf_)
MK_SETTER(TMkKeyHandler, OnFreeKey, TMkFreeKey, onFreeKey_)
MK_SETTER(TMkKeyHandler, OnReadKey, TMkReadKey, onReadKey_)
MK_SETTER(TMkKeyHandler, OnWriteKey, TMkWriteKey, onWriteKey_)
#undef MK_SETTER

// ---- container ----

TMkContainer::TMkContainer(TMkItemHandler* itemHandler, const char* className) : itemHandler_(itemHandler) {
  // A nil handler raises before any use is counted, so no release is needed for it.
  if (itemHandler == nullptr)
    throw EMkContainerError(std::string("Class ") + className + ": ItemHandler is nil");
  // Paired with ReleaseUse in the destructor; while counted, the handler's setters and Free raise.
  itemHandler_->AddUse();
}

// Releases only the use this container added, letting the handler be changed or freed again.
TMkContainer::~TMkContainer() { itemHandler_->ReleaseUse(); }

void TMkContainer::InitItem(void* item) const {
  // Initialising is optional: with no OnInitItem the item bytes are left as they are.
  if (itemHandler_->OnInitItem() != nullptr) itemHandler_->OnInitItem()(item);
}

void TMkContainer::FreeItem(void* item) const {
  // Freeing is optional too; with no OnFreeItem nothing is done before the memory goes.
  if (itemHandler_->OnFreeItem() != nullptr) itemHandler_->OnFreeItem()(item);
}

bool TMkContainer::HasItem(const void* item, TMkSameItems sameItems) const {
  // Search from the front; the first item for which sameItems returns true counts.
  return LocateItem(item, sameItems) != nullptr;
}

bool TMkContainer::HasItemFromEnd(const void* item, TMkSameItems sameItems) const {
  // Same test as HasItem, but the walk starts at the container's last item.
  return LocateItemFromEnd(item, sameItems) != nullptr;
}

// sameItems receives the stored item first and the searched-for item second; the first match in
// walk order is returned, or nil.
void* TMkContainer::LocateItem(const void* item, TMkSameItems sameItems) const {
  if (sameItems == nullptr) RaiseError("SameItems not assigned");
  return Walk(false, [&](void* candidate) { return sameItems(candidate, item); });
}

// Mirror of LocateItem over the reverse walk, so with duplicates the last match is returned.
void* TMkContainer::LocateItemFromEnd(const void* item, TMkSameItems sameItems) const {
  if (sameItems == nullptr) RaiseError("SameItems not assigned");
  return Walk(true, [&](void* candidate) { return sameItems(candidate, item); });
}

// The visitor always returns false, so Walk never stops early and every item is visited once.
void TMkContainer::Iterate(const TMkIterateItems& iterateItems) const {
  if (!iterateItems) RaiseError("IterateItems not assigned");
  Walk(false, [&](void* item) {
    iterateItems(item);
    return false;
  });
}

// Writes, as the options allow, four magic bytes, version 1 and an optional header; OnWriteItem is
// required even when there are no items to write.
void TMkContainer::WritePreamble(TMkWriter& writer, TMkStreamOptions options, std::intptr_t arg,
                                 const char* magic) const {
  if (itemHandler_->OnWriteItem() == nullptr) RaiseError("OnWriteItem not assigned");
  // The writer is used as a TMkBinaryWriter for the raw magic and the version cardinal.
  auto& binary = static_cast<TMkBinaryWriter&>(writer);
  if (options & StreamMagic) binary.WriteBuffer(magic, 4);
  if (options & StreamVersion) binary.WriteCardinal(1);
  if ((options & StreamHeader) && itemHandler_->OnWriteHeader() != nullptr) {
    itemHandler_->OnWriteHeader()(const_cast<TMkContainer*>(this), &writer, arg);
  }
}

// Reads the same preamble WritePreamble writes, in the same order and under the same options; a
// wrong magic or a version other than 1 raises before the container is touched.
void TMkContainer::ReadPreamble(TMkReader& reader, TMkStreamOptions options, std::intptr_t arg,
                                const char* magic) {
  if (itemHandler_->OnReadItem() == nullptr) RaiseError("OnReadItem not assigned");
  auto& binary = static_cast<TMkBinaryReader&>(reader);
  if (options & StreamMagic) {
    char found[4];
    binary.ReadBuffer(found, 4);
    if (std::memcmp(found, magic, 4) != 0) RaiseError("Invalid stream format");
  }
  // The version is read only when the option is set, so mismatched options on write and read shift
  // every later field.
  if ((options & StreamVersion) && binary.ReadCardinal() != 1) RaiseError("Invalid stream format");
  if ((options & StreamHeader) && itemHandler_->OnReadHeader() != nullptr) {
    // The header callback runs only when the handler has one; otherwise a header option writes and
    // reads nothing.
    itemHandler_->OnReadHeader()(this, &reader, arg);
  }
}

// The reader buffers from the stream; ReadFromFiler then replaces the contents.
void TMkContainer::LoadFromStream(TStream* stream, TMkStreamOptions options, std::intptr_t arg) {
  if (stream == nullptr) RaiseError("Stream is nil");
  TMkBinaryReader reader(stream, kMkFilerBufferSize);
  ReadFromFiler(reader, options, arg);
}

void TMkContainer::SaveToStream(TStream* stream, TMkStreamOptions options, std::intptr_t arg) const {
  if (stream == nullptr) RaiseError("Stream is nil");
  TMkBinaryWriter writer(stream, kMkFilerBufferSize);
  WriteToFiler(writer, options, arg);
  // Flush pushes the writer's buffered bytes to the stream before the writer goes out of scope.
  writer.Flush();
}

void TMkContainer::DefineProperties(TFiler& filer) {
  // Registers load and save under the class name with every stream option; the last argument is
  // true only when the container holds items.
  filer.DefineBinaryProperty(
      ClassName(), [this](TStream& stream) { LoadFromStream(&stream, kAllStreamOptions, 0); },
      [this](TStream& stream) { SaveToStream(&stream, kAllStreamOptions, 0); }, count_ != 0);
}

// ---- linear containers ----

void TMkLinearContainer::Assign(const TPersistent* source) {
  // A source that is not a linear container is handed to the base Assign.
  const auto* linear = dynamic_cast<const TMkLinearContainer*>(source);
  if (linear == nullptr) {
    TMkContainer::Assign(source);
    return;
  }
  // Items are copied byte-layout to byte-layout, so both containers must share the very same
  // handler object.
  if (linear->ItemHandler() != ItemHandler()) RaiseError("Itemhandlers do not match");
  if (ItemHandler()->OnCopyItem() == nullptr) RaiseError("OnCopyItems not assigned");
  // Self-assignment still passes the checks above, then does nothing.
  if (linear == this) return;
  AssignItems(*linear);
}

// Assign has already checked OnCopyItem, so no check is made here.
void TMkLinearContainer::CopyItem(const void* source, void* destination) const {
  ItemHandler()->OnCopyItem()(source, destination);
}

// ---- hash ----

TMkHash::TMkHash(TMkItemHandler* itemHandler, TMkKeyHandler* keyHandler)
    : TMkContainer(itemHandler, "TMkHash"), keyHandler_(keyHandler), freeHead_(kNone) {
  // The item handler use is already counted by the base; if this raises, the base destructor
  // releases it.
  if (keyHandler == nullptr) RaiseError("KeyHandler is nil");
  keyHandler_->AddUse();
  // The bucket array starts with kFirstHashCount empty chains; entries_ starts empty and grows in
  // Add.
  buckets_ = static_cast<std::int32_t*>(Reallocate(nullptr, sizeof(std::int32_t) * kFirstHashCount));
  for (std::int32_t i = 0; i < kFirstHashCount; ++i) buckets_[i] = kNone;
}

// Clear frees every key and item and resets the buckets before the bucket array itself is freed.
TMkHash::~TMkHash() {
  TMkHash::Clear();
  std::free(buckets_);
  keyHandler_->ReleaseUse();
}

// Each entry is a 4-byte link, then KeySize bytes of key, then ItemSize bytes of item.
std::int32_t TMkHash::EntrySize() const { return 4 + keyHandler_->KeySize() + ItemHandler()->ItemSize(); }

std::uint8_t* TMkHash::EntryAt(std::int32_t index) const {
  return entries_ + static_cast<std::size_t>(index) * static_cast<std::size_t>(EntrySize());
}

// memcpy reads the link without assuming the entry is aligned for an int32.
std::int32_t TMkHash::LinkOf(std::int32_t index) const {
  std::int32_t link;
  std::memcpy(&link, EntryAt(index), 4);
  return link;
}

void TMkHash::SetLink(std::int32_t index, std::int32_t link) { std::memcpy(EntryAt(index), &link, 4); }

void* TMkHash::ItemOf(std::int32_t index) const { return EntryAt(index) + 4 + keyHandler_->KeySize(); }

// Only indexes within the used entries are accepted; a set deleted bit marks a free-list slot.
bool TMkHash::IsDeleted(std::int32_t index) const {
  if (index < 0 || index >= entryCount_) RaiseError(IndexMessage(index));
  return (LinkOf(index) & kDeletedBit) != 0;
}

void* TMkHash::EntryKey(std::int32_t index) const {
  if (IsDeleted(index)) RaiseError("Item is deleted");
  return KeyOf(index);
}

// A capacity of 0 frees the block through Reallocate and leaves entries_ nil.
void TMkHash::ResizeEntries(std::int32_t capacity) {
  entries_ = static_cast<std::uint8_t*>(
      Reallocate(entries_, static_cast<std::size_t>(capacity) * static_cast<std::size_t>(EntrySize())));
  capacity_ = capacity;
}

// Walks the bucket's chain comparing keys. Returns the matching index or a negative value, with
// previous set to the entry before the match, or to the chain's last entry when none matches, or
// kNone for an empty bucket. Add relies on that tail to append.
std::int32_t TMkHash::Lookup(const void* key, std::int32_t& previous, std::uint32_t& bucket) const {
  if (keyHandler_->OnHashKey() == nullptr) keyHandler_->RaiseError("OnHashKey not assigned");
  if (keyHandler_->OnSameKeys() == nullptr) keyHandler_->RaiseError("OnSameKeys not assigned");
  // The hash is taken modulo the current bucket count, so any unsigned hash value is allowed.
  bucket = keyHandler_->OnHashKey()(key) % static_cast<std::uint32_t>(hashCount_);
  previous = kNone;
  std::int32_t index = buckets_[bucket];
  while (index >= 0 && !keyHandler_->OnSameKeys()(key, KeyOf(index))) {
    previous = index;
    index = LinkOf(index);
  }
  return index;
}

// The answer points into entries_, so it stays valid only until the entry array is resized or
// packed.
void* TMkHash::Find(const void* key) const {
  std::int32_t previous;
  std::uint32_t bucket;
  std::int32_t index = Lookup(key, previous, bucket);
  return index >= 0 ? ItemOf(index) : nullptr;
}

// Searches by a character buffer without building a key, using the buffer callbacks that must
// agree with OnHashKey and OnSameKeys for the same text.
void* TMkHash::FindByBuffer(const char16_t* buffer, std::int32_t length) const {
  if (keyHandler_->OnHashKeyBuf() == nullptr) keyHandler_->RaiseError("OnHashKeyBuf not assigned");
  if (keyHandler_->OnSameKeyBuf() == nullptr) keyHandler_->RaiseError("OnSameKeyBuf not assigned");
  std::uint32_t bucket = keyHandler_->OnHashKeyBuf()(buffer, length) % static_cast<std::uint32_t>(hashCount_);
  for (std::int32_t index = buckets_[bucket]; index >= 0; index = LinkOf(index)) {
    if (keyHandler_->OnSameKeyBuf()(buffer, length, KeyOf(index))) return ItemOf(index);
  }
  return nullptr;
}

// previous and bucket must come from a Lookup just before, with no change in between. A free-list
// slot is reused first; otherwise the array grows to RoundCapacity of the new size.
void* TMkHash::Add(const void* key, std::int32_t previous, std::uint32_t bucket) {
  if (keyHandler_->OnStoreKey() == nullptr) keyHandler_->RaiseError("OnStoreKey not assigned");
  std::int32_t index;
  if (freeHead_ >= 0) {
    index = freeHead_;
    // Clearing the deleted bit restores the next free index; at the end of the list this yields
    // kNone, since kNone was stored with the bit set.
    freeHead_ = LinkOf(index) & ~kDeletedBit;
  } else {
    if (entryCount_ + 1 > capacity_) ResizeEntries(RoundCapacity(entryCount_ + 1));
    index = entryCount_++;
  }
  // The new entry is appended after the chain's last entry, or becomes the bucket's head when the
  // chain is empty.
  if (previous >= 0) {
    SetLink(previous, index);
  } else {
    buckets_[bucket] = index;
  }
  SetLink(index, kNone);
  keyHandler_->OnStoreKey()(key, KeyOf(index));
  InitItem(ItemOf(index));
  ++count_;
  void* item = ItemOf(index);
  // The bucket count is kept above the item count. E.g. adding the 7th item with 7 buckets:
  // RoundCapacity(7) = 8, OR 7 gives 15 buckets.
  if (count_ >= hashCount_) {
    SetHashCount(RoundCapacity(count_));
    item = ItemOf(index);
  }
  return item;
}

// Returns nil when the key is already present, so a duplicate key is never stored.
void* TMkHash::Insert(const void* key) {
  std::int32_t previous;
  std::uint32_t bucket;
  if (Lookup(key, previous, bucket) >= 0) return nullptr;
  return Add(key, previous, bucket);
}

// Either way the answer is the item for key; a fresh one has been initialised but not filled.
void* TMkHash::FindOrInsert(const void* key) {
  std::int32_t previous;
  std::uint32_t bucket;
  std::int32_t index = Lookup(key, previous, bucket);
  if (index >= 0) return ItemOf(index);
  return Add(key, previous, bucket);
}

// Unlinks the entry, pushes it on the free list with the deleted bit, frees its key and item, then
// packs if few live entries remain. A missing key is ignored.
void TMkHash::Delete(const void* key) {
  std::int32_t previous;
  std::uint32_t bucket;
  std::int32_t index = Lookup(key, previous, bucket);
  if (index < 0) return;
  if (previous >= 0) {
    SetLink(previous, LinkOf(index));
  } else {
    buckets_[bucket] = LinkOf(index);
  }
  // The link word is overwritten but the key bytes after it are untouched, so OnFreeKey below
  // still sees the key.
  SetLink(index, freeHead_ | kDeletedBit);
  freeHead_ = index;
  if (keyHandler_->OnFreeKey() != nullptr) keyHandler_->OnFreeKey()(KeyOf(index));
  FreeItem(ItemOf(index));
  --count_;
  // E.g. with 8 entries used, ShrinkLimit(8) = 7, so the array is packed once live items drop to 6
  // or fewer.
  if (ShrinkLimit(entryCount_) > count_) Pack();
}

void TMkHash::SetHashCount(std::int32_t n) {
  // A bucket count below the item count is refused before anything changes.
  if (n < count_) RaiseError("Invalid HashCount (" + std::to_string(n) + ")");
  // Forces the low three bits on, e.g. 8 becomes 15 and 16 becomes 23.
  n |= 7;
  if (n == hashCount_) return;
  buckets_ =
      static_cast<std::int32_t*>(Reallocate(buckets_, sizeof(std::int32_t) * static_cast<std::size_t>(n)));
  hashCount_ = n;
  Rehash();
}

// Rebuilds every chain from scratch by pushing each live entry onto the front of its bucket, so
// chain order follows reverse index order.
void TMkHash::Rehash() {
  for (std::int32_t i = 0; i < hashCount_; ++i) buckets_[i] = kNone;
  if (entryCount_ == 0) return;
  if (keyHandler_->OnHashKey() == nullptr) keyHandler_->RaiseError("OnHashKey not assigned");
  for (std::int32_t index = 0; index < entryCount_; ++index) {
    // Free-list entries keep their links untouched, so the free list survives the rebuild.
    if (LinkOf(index) & kDeletedBit) continue;
    std::uint32_t bucket = keyHandler_->OnHashKey()(KeyOf(index)) % static_cast<std::uint32_t>(hashCount_);
    SetLink(index, buckets_[bucket]);
    buckets_[bucket] = index;
  }
}

// Moves live entries down over deleted ones, keeping their order, so indexes change and the chains
// must be rebuilt afterwards.
void TMkHash::Pack() {
  if (freeHead_ == kNone) return;
  std::int32_t live = 0;
  const auto size = static_cast<std::size_t>(EntrySize());
  for (std::int32_t index = 0; index < entryCount_; ++index) {
    if (LinkOf(index) & kDeletedBit) continue;
    if (live != index) std::memmove(EntryAt(live), EntryAt(index), size);
    ++live;
  }
  entryCount_ = live;
  // Every deleted entry has been dropped, so the free list is empty.
  freeHead_ = kNone;
  // Shrinks the entry array only when the rounded live count is below the present capacity.
  if (RoundCapacity(live) < capacity_) ResizeEntries(RoundCapacity(live));
  Rehash();
}

// Frees each live key and item, then drops the entry array and returns the buckets to their
// initial seven empty chains.
void TMkHash::Clear() {
  for (std::int32_t index = 0; index < entryCount_; ++index) {
    if (LinkOf(index) & kDeletedBit) continue;
    if (keyHandler_->OnFreeKey() != nullptr) keyHandler_->OnFreeKey()(KeyOf(index));
    FreeItem(ItemOf(index));
  }
  ResizeEntries(0);
  entryCount_ = 0;
  count_ = 0;
  freeHead_ = kNone;
  buckets_ = static_cast<std::int32_t*>(Reallocate(buckets_, sizeof(std::int32_t) * kFirstHashCount));
  hashCount_ = kFirstHashCount;
  for (std::int32_t i = 0; i < kFirstHashCount; ++i) buckets_[i] = kNone;
}

// Visits live entries in index order, or reverse order, skipping free-list slots; returns the
// first item the visitor accepts.
void* TMkHash::Walk(bool fromEnd, const std::function<bool(void*)>& visit) const {
  for (std::int32_t i = 0; i < entryCount_; ++i) {
    std::int32_t index = fromEnd ? entryCount_ - 1 - i : i;
    if (LinkOf(index) & kDeletedBit) continue;
    if (visit(ItemOf(index))) return ItemOf(index);
  }
  return nullptr;
}

// Body after the preamble: the live count as a cardinal, then each live entry's key and item in
// index order.
void TMkHash::WriteToFiler(TMkWriter& writer, TMkStreamOptions options, std::intptr_t arg) const {
  if (keyHandler_->OnWriteKey() == nullptr) keyHandler_->RaiseError("OnWriteKey not assigned");
  WritePreamble(writer, options, arg, kHashMagic);
  static_cast<TMkBinaryWriter&>(writer).WriteCardinal(static_cast<std::uint32_t>(count_));
  auto* self = const_cast<TMkHash*>(this);
  for (std::int32_t index = 0; index < entryCount_; ++index) {
    if (LinkOf(index) & kDeletedBit) continue;
    keyHandler_->OnWriteKey()(self, &writer, KeyOf(index), arg);
    ItemHandler()->OnWriteItem()(self, &writer, ItemOf(index), arg);
  }
}

// Replaces the contents with the count and key-item pairs WriteToFiler writes. A bad preamble
// raises before Clear, so the old contents survive it.
void TMkHash::ReadFromFiler(TMkReader& reader, TMkStreamOptions options, std::intptr_t arg) {
  if (keyHandler_->OnReadKey() == nullptr) keyHandler_->RaiseError("OnReadKey not assigned");
  ReadPreamble(reader, options, arg, kHashMagic);
  Clear();
  std::uint32_t n = static_cast<TMkBinaryReader&>(reader).ReadCardinal();
  try {
    for (std::uint32_t i = 0; i < n; ++i) {
      if (entryCount_ + 1 > capacity_) ResizeEntries(RoundCapacity(entryCount_ + 1));
      std::int32_t index = entryCount_;
      // Zeroed and counted before reading, so a damaged stream leaves entries that
      // Clear can free (a zero key or item owns nothing).
      std::memset(EntryAt(index), 0, static_cast<std::size_t>(EntrySize()));
      // Entries are appended without chaining while reading; the chains are built once at the end.
      SetLink(index, kNone);
      InitItem(ItemOf(index));
      ++entryCount_;
      ++count_;
      keyHandler_->OnReadKey()(this, &reader, KeyOf(index), arg);
      ItemHandler()->OnReadItem()(this, &reader, ItemOf(index), arg);
    }
  } catch (...) {
    // Also builds chains with the bucket count in use, which may be smaller than the count read so
    // far.
    Rehash();  // keep the chains whole for what was read, then let the error pass
    throw;
  }
  // Either branch ends with a full rehash, since SetHashCount always rehashes when the count
  // changes.
  if (count_ >= hashCount_) {
    SetHashCount(RoundCapacity(count_));
  } else {
    Rehash();
  }
}

// ---- list ----

TMkList::~TMkList() { TMkList::Clear(); }

// Each node block holds the Node links followed directly by the item bytes, so item and node
// convert by a fixed offset.
void* TMkList::ItemOf(const Node* node) {
  return const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(node) + sizeof(Node));
}

TMkList::Node* TMkList::NodeOf(const void* item) {
  return reinterpret_cast<Node*>(
      const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(item) - sizeof(Node)));
}

// Allocates node and item in one block and links it at the head or the tail. When the list is
// empty, the conditional assignment sets the other end pointer, so head and tail both point to the
// single node.
TMkList::Node* TMkList::NewNode(bool atHead) {
  auto* node = static_cast<Node*>(
      Reallocate(nullptr, sizeof(Node) + static_cast<std::size_t>(ItemHandler()->ItemSize())));
  if (atHead) {
    node->prev = nullptr;
    node->next = head_;
    (head_ ? head_->prev : tail_) = node;
    head_ = node;
  } else {
    node->prev = tail_;
    node->next = nullptr;
    (tail_ ? tail_->next : head_) = node;
    tail_ = node;
  }
  // The count covers uninitialised inserts as well; their callers must fill the item bytes.
  ++count_;
  return node;
}

void* TMkList::InsertFirst() {
  void* item = ItemOf(NewNode(true));
  InitItem(item);
  return item;
}

// Skips InitItem, for callers that fill the bytes themselves, e.g. by copying.
void* TMkList::InsertFirstUninitialised() { return ItemOf(NewNode(true)); }

void* TMkList::InsertLast() {
  void* item = ItemOf(NewNode(false));
  InitItem(item);
  return item;
}

void* TMkList::InsertLastUninitialised() { return ItemOf(NewNode(false)); }

void* TMkList::First() const { return head_ ? ItemOf(head_) : nullptr; }

void* TMkList::Last() const { return tail_ ? ItemOf(tail_) : nullptr; }

// A nil item yields nil, so a loop of Next from First ends cleanly.
void* TMkList::Next(const void* item) const {
  if (item == nullptr) return nullptr;
  Node* next = NodeOf(item)->next;
  return next ? ItemOf(next) : nullptr;
}

// Frees the item before unlinking; an empty list raises instead of doing nothing.
void TMkList::DeleteLast() {
  if (tail_ == nullptr) RaiseError("Container is empty");
  Node* node = tail_;
  FreeItem(ItemOf(node));
  tail_ = node->prev;
  (tail_ ? tail_->next : head_) = nullptr;
  std::free(node);
  --count_;
}

// Frees from head to tail; each node is unlinked before its memory goes.
void TMkList::Clear() {
  while (head_ != nullptr) {
    Node* node = head_;
    head_ = node->next;
    FreeItem(ItemOf(node));
    std::free(node);
  }
  tail_ = nullptr;
  count_ = 0;
}

// Follows next links from the head, or prev links from the tail when fromEnd is set.
void* TMkList::Walk(bool fromEnd, const std::function<bool(void*)>& visit) const {
  for (Node* node = fromEnd ? tail_ : head_; node != nullptr; node = fromEnd ? node->prev : node->next) {
    if (visit(ItemOf(node))) return ItemOf(node);
  }
  return nullptr;
}

// Copies in source walk order onto freshly initialised items at the tail.
void TMkList::AssignItems(const TMkLinearContainer& source) {
  Clear();
  source.Iterate([this](void* item) { CopyItem(item, InsertLast()); });
}

// Body after the preamble: the count as a signed integer, then each item from head to tail.
void TMkList::WriteToFiler(TMkWriter& writer, TMkStreamOptions options, std::intptr_t arg) const {
  WritePreamble(writer, options, arg, kListMagic);
  static_cast<TMkBinaryWriter&>(writer).WriteInteger(count_);
  auto* self = const_cast<TMkList*>(this);
  for (Node* node = head_; node != nullptr; node = node->next) {
    ItemHandler()->OnWriteItem()(self, &writer, ItemOf(node), arg);
  }
}

// Each item is initialised by InsertLast before OnReadItem fills it; a negative count reads no
// items.
void TMkList::ReadFromFiler(TMkReader& reader, TMkStreamOptions options, std::intptr_t arg) {
  ReadPreamble(reader, options, arg, kListMagic);
  Clear();
  std::int32_t n = static_cast<TMkBinaryReader&>(reader).ReadInteger();
  for (std::int32_t i = 0; i < n; ++i) ItemHandler()->OnReadItem()(this, &reader, InsertLast(), arg);
}

// ---- tree ----

TMkTree::~TMkTree() { TMkTree::Clear(); }

void* TMkTree::ItemOf(const Node* node) {
  return const_cast<std::uint8_t*>(reinterpret_cast<const std::uint8_t*>(node) + sizeof(Node));
}

// A nil item stands for the unallocated root node, so nil means the top level in AddChild,
// FirstChild and ChildCount.
TMkTree::Node* TMkTree::NodeOf(const void* item) const {
  if (item == nullptr) return const_cast<Node*>(&root_);
  return reinterpret_cast<Node*>(
      const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(item) - sizeof(Node)));
}

// Links the new node as the first or last child of parent, using the same end-pointer trick as the
// list when parent has no children.
TMkTree::Node* TMkTree::NewNode(Node* parent, bool first, bool initialise) {
  auto* node = static_cast<Node*>(
      Reallocate(nullptr, sizeof(Node) + static_cast<std::size_t>(ItemHandler()->ItemSize())));
  node->parent = parent;
  node->firstChild = node->lastChild = nullptr;
  if (first) {
    node->prevSibling = nullptr;
    node->nextSibling = parent->firstChild;
    (parent->firstChild ? parent->firstChild->prevSibling : parent->lastChild) = node;
    parent->firstChild = node;
  } else {
    node->nextSibling = nullptr;
    node->prevSibling = parent->lastChild;
    (parent->lastChild ? parent->lastChild->nextSibling : parent->firstChild) = node;
    parent->lastChild = node;
  }
  ++count_;
  if (initialise) InitItem(ItemOf(node));
  return node;
}

void* TMkTree::InsertFirst() { return ItemOf(NewNode(&root_, true, true)); }
void* TMkTree::InsertFirstUninitialised() { return ItemOf(NewNode(&root_, true, false)); }
void* TMkTree::InsertLast() { return ItemOf(NewNode(&root_, false, true)); }
void* TMkTree::InsertLastUninitialised() { return ItemOf(NewNode(&root_, false, false)); }
// A nil parent adds a top-level item.
void* TMkTree::AddChild(void* parent) { return ItemOf(NewNode(NodeOf(parent), false, true)); }

void* TMkTree::First() const { return root_.firstChild ? ItemOf(root_.firstChild) : nullptr; }

// Follows last children down to the node that comes last in pre-order under the given one.
TMkTree::Node* TMkTree::Deepest(Node* node) {
  while (node->lastChild != nullptr) node = node->lastChild;
  return node;
}

// The last item in pre-order is the deepest last descendant of the last top-level item, not that
// item itself.
void* TMkTree::Last() const { return root_.lastChild ? ItemOf(Deepest(root_.lastChild)) : nullptr; }

void* TMkTree::Parent(const void* item) const {
  Node* parent = NodeOf(item)->parent;
  // Top-level items answer nil because their parent is the root node.
  return parent == nullptr || parent == &root_ ? nullptr : ItemOf(parent);
}

void* TMkTree::FirstChild(const void* item) const {
  Node* child = NodeOf(item)->firstChild;
  return child ? ItemOf(child) : nullptr;
}

void* TMkTree::NextSibling(const void* item) const {
  Node* next = item ? NodeOf(item)->nextSibling : nullptr;
  return next ? ItemOf(next) : nullptr;
}

std::int32_t TMkTree::ChildCount(const void* item) const {
  std::int32_t n = 0;
  for (Node* child = NodeOf(item)->firstChild; child != nullptr; child = child->nextSibling) ++n;
  return n;
}

// Next in pre-order: the first child, else the next sibling of this node or of its nearest
// ancestor; nil once the climb reaches the root.
TMkTree::Node* TMkTree::PreOrderNext(const Node* node) const {
  if (node->firstChild != nullptr) return node->firstChild;
  while (node != &root_) {
    if (node->nextSibling != nullptr) return node->nextSibling;
    node = node->parent;
  }
  return nullptr;
}

// Previous in pre-order: the deepest last descendant of the previous sibling, else the parent; a
// top-level item with no previous sibling ends the walk.
TMkTree::Node* TMkTree::PreOrderPrev(const Node* node) const {
  if (node->prevSibling != nullptr) return Deepest(node->prevSibling);
  return node->parent == &root_ ? nullptr : node->parent;
}

void* TMkTree::Walk(bool fromEnd, const std::function<bool(void*)>& visit) const {
  if (root_.firstChild == nullptr) return nullptr;
  // Forward walks start at the first top-level item; reverse walks start at the last node in
  // pre-order.
  for (Node* node = fromEnd ? Deepest(root_.lastChild) : root_.firstChild; node != nullptr;
       node = fromEnd ? PreOrderPrev(node) : PreOrderNext(node)) {
    if (visit(ItemOf(node))) return ItemOf(node);
  }
  return nullptr;
}

void TMkTree::Clear() {
  // Children before their parent, without recursion: a deep tree cannot exhaust the stack.
  Node* node = root_.firstChild;
  while (node != nullptr) {
    if (node->firstChild != nullptr) {
      node = node->firstChild;
      continue;
    }
    Node* parent = node->parent;
    parent->firstChild = node->nextSibling;
    FreeItem(ItemOf(node));
    std::free(node);
    // After a leaf is freed, work goes on with its next sibling; when none is left, the parent has
    // become a leaf and is freed next. Stopping at the root keeps the root node, which is not heap
    // memory.
    node = parent->firstChild ? parent->firstChild : (parent == &root_ ? nullptr : parent);
  }
  // Interior lastChild links are left stale but their nodes are all freed; only the root's ends
  // need resetting.
  root_.firstChild = root_.lastChild = nullptr;
  count_ = 0;
}

// A tree source keeps its shape; any other linear source is copied as a flat run of top-level
// items.
void TMkTree::AssignItems(const TMkLinearContainer& source) {
  Clear();
  const auto* tree = dynamic_cast<const TMkTree*>(&source);
  if (tree == nullptr) {
    source.Iterate([this](void* item) { CopyItem(item, InsertLast()); });
    return;
  }
  // Pre-order walk of the source; copies[k] is the copy of the source node's ancestor at depth k.
  std::vector<Node*> copies{&root_};
  for (Node* from = tree->root_.firstChild; from != nullptr; from = tree->PreOrderNext(from)) {
    std::size_t depth = 0;
    // Depth counts ancestors below the source root. E.g. source A with child B, then C at top
    // level: A at depth 0 goes under the root, B at depth 1 under A's copy, C at depth 0 under the
    // root after the stack is cut back.
    for (Node* up = from->parent; up != &tree->root_; up = up->parent) ++depth;
    copies.resize(depth + 1);
    Node* copy = NewNode(copies[depth], false, true);
    CopyItem(ItemOf(from), ItemOf(copy));
    copies.push_back(copy);
  }
}

// Body after the preamble: the top-level child count, then in pre-order each node's child count
// followed by its item.
void TMkTree::WriteToFiler(TMkWriter& writer, TMkStreamOptions options, std::intptr_t arg) const {
  WritePreamble(writer, options, arg, kTreeMagic);
  auto& binary = static_cast<TMkBinaryWriter&>(writer);
  binary.WriteInteger(ChildCount(nullptr));
  auto* self = const_cast<TMkTree*>(this);
  for (Node* node = root_.firstChild; node != nullptr; node = PreOrderNext(node)) {
    binary.WriteInteger(ChildCount(ItemOf(node)));
    ItemHandler()->OnWriteItem()(self, &writer, ItemOf(node), arg);
  }
}

void TMkTree::ReadFromFiler(TMkReader& reader, TMkStreamOptions options, std::intptr_t arg) {
  ReadPreamble(reader, options, arg, kTreeMagic);
  Clear();
  auto& binary = static_cast<TMkBinaryReader&>(reader);
  // Each pending level: the parent and how many children it still expects. Kept on
  // the heap, so a deeply nested stream cannot exhaust the stack.
  struct Level {
    Node* parent;
    std::int32_t remaining;
  };
  // E.g. counts 2, then A with 1 child, B with 0, C with 0: the root level expects two, A's level
  // one, so B nests under A and C lands at the top level.
  std::vector<Level> levels{{&root_, binary.ReadInteger()}};
  while (!levels.empty()) {
    // A level with no children left is dropped, so the next record goes to the enclosing parent.
    if (levels.back().remaining <= 0) {
      levels.pop_back();
      continue;
    }
    --levels.back().remaining;
    std::int32_t children = binary.ReadInteger();
    // The node is linked and initialised before its item is read, so Clear can free whatever a
    // failing read leaves.
    Node* node = NewNode(levels.back().parent, false, true);
    ItemHandler()->OnReadItem()(this, &reader, ItemOf(node), arg);
    levels.push_back({node, children});
  }
}

// ---- vector ----

// NOLINTNEXTLINE(bugprone-exception-escape): a count of 0 neither raises nor allocates
TMkVector::~TMkVector() { TMkVector::Clear(); }

// No bounds check: callers index within count_ or, after Resize, within the capacity.
std::uint8_t* TMkVector::Slot(std::int32_t index) const {
  return items_ + static_cast<std::size_t>(index) * static_cast<std::size_t>(ItemHandler()->ItemSize());
}

// Grows when newCount exceeds the capacity, and shrinks when it falls below ShrinkLimit of the
// present count. E.g. count 7 to 6: ShrinkLimit(7) = 7, so capacity becomes RoundCapacity(6) = 6.
void TMkVector::Resize(std::int32_t newCount) {
  std::int32_t wanted = capacity_;
  if (newCount > capacity_ || newCount < ShrinkLimit(count_)) wanted = RoundCapacity(newCount);
  if (wanted != capacity_) {
    items_ = static_cast<std::uint8_t*>(Reallocate(
        items_, static_cast<std::size_t>(wanted) * static_cast<std::size_t>(ItemHandler()->ItemSize())));
    capacity_ = wanted;
  }
}

void TMkVector::CheckIndex(std::int32_t index) const {
  if (index < 0 || index >= count_) RaiseError(IndexMessage(index));
}

// Resizes first so slot count_ exists, then moves every item up by one slot to free slot 0.
void* TMkVector::InsertFirstUninitialised() {
  Resize(count_ + 1);
  std::memmove(Slot(1), Slot(0),
               static_cast<std::size_t>(count_) * static_cast<std::size_t>(ItemHandler()->ItemSize()));
  ++count_;
  return Slot(0);
}

void* TMkVector::InsertFirst() {
  void* item = InsertFirstUninitialised();
  InitItem(item);
  return item;
}

void* TMkVector::InsertLastUninitialised() {
  Resize(count_ + 1);
  return Slot(count_++);
}

void* TMkVector::InsertLast() {
  void* item = InsertLastUninitialised();
  InitItem(item);
  return item;
}

// Goes through ItemAt, so an empty vector raises an index error for 0.
void* TMkVector::First() const { return ItemAt(0); }

void* TMkVector::Last() const {
  if (count_ == 0) RaiseError(IndexMessage(0));
  return Slot(count_ - 1);
}

void* TMkVector::ItemAt(std::int32_t index) const {
  CheckIndex(index);
  return Slot(index);
}

// Frees the item, closes the gap by moving later items down, then resizes with count_ still at its
// old value.
void TMkVector::Delete(std::int32_t index) {
  CheckIndex(index);
  FreeItem(Slot(index));
  std::memmove(
      Slot(index), Slot(index + 1),
      static_cast<std::size_t>(count_ - index - 1) * static_cast<std::size_t>(ItemHandler()->ItemSize()));
  Resize(count_ - 1);
  --count_;
}

// Growing initialises each new slot; shrinking frees items from the end backwards before the block
// may shrink. A negative count raises.
void TMkVector::SetCount(std::int32_t n) {
  if (n < 0) RaiseError(IndexMessage(n));
  if (n > count_) {
    Resize(n);
    while (count_ < n) InitItem(Slot(count_++));
    return;
  }
  for (std::int32_t index = count_ - 1; index >= n; --index) FreeItem(Slot(index));
  Resize(n);
  count_ = n;
}

// Compares in index order with the stored item first; answers -1 when nothing matches.
std::int32_t TMkVector::IndexOf(const void* item, TMkSameItems sameItems) const {
  if (sameItems == nullptr) RaiseError("SameItems not assigned");
  for (std::int32_t index = 0; index < count_; ++index) {
    if (sameItems(Slot(index), item)) return index;
  }
  return -1;
}

void TMkVector::Clear() { SetCount(0); }

void* TMkVector::Walk(bool fromEnd, const std::function<bool(void*)>& visit) const {
  for (std::int32_t i = 0; i < count_; ++i) {
    std::uint8_t* item = Slot(fromEnd ? count_ - 1 - i : i);
    if (visit(item)) return item;
  }
  return nullptr;
}

// A non-vector source is cleared first; SetCount then sizes to the source count, and slots from 0
// receive the source items in walk order through CopyItem.
void TMkVector::AssignItems(const TMkLinearContainer& source) {
  const auto* vector = dynamic_cast<const TMkVector*>(&source);
  if (vector == nullptr) Clear();
  SetCount(source.Count());
  std::int32_t index = 0;
  source.Iterate([&](void* item) { CopyItem(item, Slot(index++)); });
}

// Body after the preamble: the count as a signed integer, then each item in index order.
void TMkVector::WriteToFiler(TMkWriter& writer, TMkStreamOptions options, std::intptr_t arg) const {
  WritePreamble(writer, options, arg, kVectorMagic);
  static_cast<TMkBinaryWriter&>(writer).WriteInteger(count_);
  auto* self = const_cast<TMkVector*>(this);
  for (std::int32_t index = 0; index < count_; ++index) {
    ItemHandler()->OnWriteItem()(self, &writer, Slot(index), arg);
  }
}

// Same body as the list: items appended at the end, each initialised before OnReadItem fills it.
void TMkVector::ReadFromFiler(TMkReader& reader, TMkStreamOptions options, std::intptr_t arg) {
  ReadPreamble(reader, options, arg, kVectorMagic);
  Clear();
  std::int32_t n = static_cast<TMkBinaryReader&>(reader).ReadInteger();
  for (std::int32_t i = 0; i < n; ++i) ItemHandler()->OnReadItem()(this, &reader, InsertLast(), arg);
}
