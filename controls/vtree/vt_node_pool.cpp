#include "controls/vtree/vt_node_pool.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBlockSize = 64 * 1024 - 64;
// Every node has a word before it: its size, with the lowest bit set for a node in
// memory of its own.
constexpr std::size_t kPrefixSize = sizeof(std::size_t);
constexpr std::size_t kOwnMemory = 1;
// Larger nodes would waste much of a shared block.
constexpr std::size_t kLargestSharedNode = kBlockSize / 16;

std::size_t& PrefixOf(void* node) {
  return *reinterpret_cast<std::size_t*>(static_cast<char*>(node) - kPrefixSize);
}

// Under the address sanitizer the room not yet handed out is off limits. The caller
// fills the slot's first `zeroFrom` bytes; the rest is zeroed unless it is already.
void* HandOut(char* slot, std::size_t size, std::size_t prefix, std::size_t zeroFrom, bool zeroed) {
  ASAN_UNPOISON_MEMORY_REGION(slot, kPrefixSize + size);
  *reinterpret_cast<std::size_t*>(slot) = prefix;
  if (!zeroed && zeroFrom < size) std::memset(slot + kPrefixSize + zeroFrom, 0, size - zeroFrom);
  return slot + kPrefixSize;
}

// Slots are 8-aligned and hold a free-list link.
std::size_t SlotSize(std::size_t size) { return (std::max(size, sizeof(void*)) + 7) & ~std::size_t{7}; }

}  // namespace

TNodePool::TSizeClass& TNodePool::OtherClassOf(std::size_t size) {
  for (TSizeClass& sizeClass : classes_) {
    if (sizeClass.size == size) return sizeClass;
  }
  return classes_.emplace_back(TSizeClass{size, nullptr, nullptr, nullptr, false});
}

void* TNodePool::AllocateOwnBlock(std::size_t size) {
  auto* slot = static_cast<char*>(std::malloc(kPrefixSize + size));
  if (slot == nullptr) return nullptr;
  ++ownLive_;
  return HandOut(slot, size, size | kOwnMemory, 0, false);
}

void* TNodePool::Allocate(std::size_t size, std::size_t zeroFrom) {
  size = SlotSize(size);
  if (size > kLargestSharedNode) return AllocateOwnBlock(size);
  TSizeClass& sizeClass = ClassOf(size);
  // A free slot's first word past its prefix links the free list.
  auto* slot = static_cast<char*>(sizeClass.freeList);
  const bool reused = slot != nullptr;
  if (reused) {
    sizeClass.freeList = *reinterpret_cast<void**>(slot + kPrefixSize);
  } else {
    if (!EnsureRoom(sizeClass, kPrefixSize + size)) return nullptr;
    slot = sizeClass.next;
    sizeClass.next += kPrefixSize + size;
  }
  ++live_;
  return HandOut(slot, size, size, zeroFrom, !reused && sizeClass.restZeroed);
}

void* TNodePool::AllocateRun(std::size_t size, std::size_t zeroFrom, std::size_t& count,
                             std::size_t& stride) {
  size = SlotSize(size);
  stride = kPrefixSize + size;
  // Freed slots lie apart: they go first, one by one.
  if (count <= 1 || size > kLargestSharedNode || ClassOf(size).freeList != nullptr) {
    count = 1;
    return Allocate(size, zeroFrom);
  }
  TSizeClass& sizeClass = ClassOf(size);
  if (!EnsureRoom(sizeClass, stride)) return nullptr;
  count = std::min(count, static_cast<std::size_t>(sizeClass.end - sizeClass.next) / stride);
  char* first = sizeClass.next;
  for (std::size_t i = 0; i < count; ++i)
    HandOut(first + i * stride, size, size, zeroFrom, sizeClass.restZeroed);
  sizeClass.next += count * stride;
  live_ += count;
  return first + kPrefixSize;
}

bool TNodePool::EnsureRoom(TSizeClass& sizeClass, std::size_t stride) {
  if (static_cast<std::size_t>(sizeClass.end - sizeClass.next) >= stride) return true;
  bool zeroed = false;
  auto* block = static_cast<char*>(NextBlock(zeroed));
  if (block == nullptr) return false;
  sizeClass.next = block;
  sizeClass.end = block + kBlockSize;
  sizeClass.restZeroed = zeroed;
  return true;
}

void* TNodePool::NextBlock(bool& zeroed) {
  // A block handed out again keeps its old bytes: each node zeroes what its caller
  // does not fill as it is handed out.
  zeroed = blocksInUse_ == blocks_.size();
  if (!zeroed) return blocks_[blocksInUse_++];
  if (blocks_.capacity() == blocks_.size()) blocks_.reserve(blocks_.size() * 2 + 16);
  void* block = std::calloc(1, kBlockSize);
  if (block == nullptr) return nullptr;
  ASAN_POISON_MEMORY_REGION(block, kBlockSize);
  blocks_.push_back(block);
  blocksInUse_ = blocks_.size();
  return block;
}

void TNodePool::Free(void* node) {
  if (node == nullptr) return;
  const std::size_t prefix = PrefixOf(node);
  char* slot = static_cast<char*>(node) - kPrefixSize;
  if ((prefix & kOwnMemory) != 0) {
    std::free(slot);
    --ownLive_;
    return;
  }
  TSizeClass& sizeClass = ClassOf(prefix);
  *static_cast<void**>(node) = sizeClass.freeList;
  sizeClass.freeList = slot;
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(node) + sizeof(void*), prefix - sizeof(void*));
  // With no node left every block is free: they are handed out again from the start.
  if (--live_ == 0) FreeAll();
}

void TNodePool::FreeAll() {
  for (std::size_t i = 0; i < blocksInUse_; ++i) ASAN_POISON_MEMORY_REGION(blocks_[i], kBlockSize);
  classes_.clear();
  blocksInUse_ = 0;
  live_ = 0;
}

void TNodePool::ReleaseBlocks() {
  for (void* block : blocks_) {
    ASAN_UNPOISON_MEMORY_REGION(block, kBlockSize);
    std::free(block);
  }
  blocks_.clear();
  classes_.clear();
  blocksInUse_ = 0;
}
