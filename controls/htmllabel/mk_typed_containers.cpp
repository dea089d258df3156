/*
 * Typed front ends over the untyped TMkHash and TMkVector item storage. Each class hands its base
 * an item handler, then reads and writes item fields at fixed byte offsets through the Mk accessor
 * helpers. Pair items carry a name, a value and a cardinal data field at the kMkPair offsets.
 * Lookups by data pass a match predicate to the base search routines.
 */
#include "controls/htmllabel/mk_typed_containers.h"

#include <cstring>

#include "controls/htmllabel/mk_handlers.h"

namespace {

// Compares the data field of a stored pair with the cardinal the caller points to; both sides are
// read through MkCardinalAt.
bool SameData(const void* containerItem, const void* callerItem) {
  return MkCardinalAt(MkBytes(containerItem) + kMkPairDataOffset) == MkCardinalAt(callerItem);
}

}  // namespace

TMkWideStringHash::TMkWideStringHash(TMkKeyHandler* keyHandler)
    : TMkHash(MkWideStringItemHandler(), keyHandler) {}

TMkCardinalHash::TMkCardinalHash(TMkKeyHandler* keyHandler) : TMkHash(MkCardinalItemHandler(), keyHandler) {}

// Answers 0 when the name is absent, which cannot be told apart from a stored 0.
std::uint32_t TMkCardinalHash::ValueByBuffer(const char16_t* buffer, std::int32_t length) const {
  const void* item = FindByBuffer(buffer, length);
  return item != nullptr ? MkCardinalAt(item) : 0;
}

std::uint32_t TMkCardinalHash::ValueOf(std::u16string_view name) const {
  return ValueByBuffer(name.data(), static_cast<std::int32_t>(name.size()));
}

void TMkCardinalHash::SetValue(const std::u16string& name, std::uint32_t value) {
  // Finds the item for the name or inserts one, then overwrites its value; the temporary key lives
  // until the statement ends.
  MkSetCardinalAt(FindOrInsert(MkStringKey(name).Ptr()), value);
}

TMkWideStringVector::TMkWideStringVector() : TMkVector(MkWideStringItemHandler()) {}

const std::u16string& TMkWideStringVector::StringAt(std::int32_t index) const {
  return MkStringAt(ItemAt(index));
}

void TMkWideStringVector::Add(std::u16string_view text) { MkSetStringAt(InsertLast(), text); }

TMkWideString2Vector::TMkWideString2Vector() : TMkWideStringVector(MkWideString2CardinalItemHandler()) {}

const std::u16string& TMkWideString2Vector::ValueAt(std::int32_t index) const {
  return MkStringAt(MkBytes(ItemAt(index)) + kMkPairValueOffset);
}

TMkWideString2CardinalVector::TMkWideString2CardinalVector()
    : TMkWideString2Vector(MkWideString2CardinalItemHandler()) {}

std::int32_t TMkWideString2CardinalVector::IndexOfData(std::uint32_t data) const {
  // The base search matches items with SameData, so the item's data field is what is compared, not
  // its name or value.
  return IndexOf(&data, SameData);
}

void* TMkWideString2CardinalVector::FindData(std::uint32_t data) const { return LocateItem(&data, SameData); }

std::u16string TMkWideString2CardinalVector::ValueOfData(std::uint32_t data) const {
  const void* item = FindData(data);
  // An empty string when no item carries that data, the same answer as an empty stored value.
  return item != nullptr ? MkStringAt(MkBytes(item) + kMkPairValueOffset) : std::u16string();
}

std::int32_t TMkWideString2CardinalVector::Add(std::u16string_view name, std::u16string_view value,
                                               std::uint32_t data) {
  void* item = InsertLast();
  MkSetStringAt(MkBytes(item) + kMkPairNameOffset, name);
  MkSetStringAt(MkBytes(item) + kMkPairValueOffset, value);
  MkSetCardinalAt(MkBytes(item) + kMkPairDataOffset, data);
  // The new item is always appended, so its index is the last one.
  return Count() - 1;
}

const std::u16string& TMkWideString2CardinalVector::NameAt(std::int32_t index) const {
  return MkStringAt(MkBytes(ItemAt(index)) + kMkPairNameOffset);
}

std::uint32_t TMkWideString2CardinalVector::DataAt(std::int32_t index) const {
  return MkCardinalAt(MkBytes(ItemAt(index)) + kMkPairDataOffset);
}

void TMkWideString2CardinalVector::SetValueAt(std::int32_t index, std::u16string_view value) {
  MkSetStringAt(MkBytes(ItemAt(index)) + kMkPairValueOffset, value);
}

void* TMkObjectVector::GetObject(std::int32_t index) const {
  void* object;
  // memcpy copies the pointer's bytes out of the item, so the item needs no pointer alignment.
  std::memcpy(&object, ItemAt(index), sizeof object);
  return object;
}

void TMkObjectVector::AddObject(void* object) { std::memcpy(InsertLast(), &object, sizeof object); }
