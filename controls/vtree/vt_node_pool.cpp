#include "controls/vtree/vt_node_pool.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
// The header, sized to keep the nodes behind it 8-aligned.
struct TBlockHeader {
  std::size_t nodeSize;
  bool ownBlock;
};
constexpr std::size_t kHeaderSize = (sizeof(TBlockHeader) + 15) & ~std::size_t{15};
// Larger nodes would waste much of a shared block.
constexpr std::size_t kLargestSharedNode = kBlockSize / 16;

TBlockHeader* HeaderOf(void* node) {
  return reinterpret_cast<TBlockHeader*>(reinterpret_cast<std::uintptr_t>(node) & ~(kBlockSize - 1));
}

// Under the address sanitizer the room not yet handed out is off limits.
void* PrepareBlock(void* block, std::size_t bytes, std::size_t nodeSize, bool ownBlock) {
  ASAN_UNPOISON_MEMORY_REGION(block, kHeaderSize);
  *static_cast<TBlockHeader*>(block) = TBlockHeader{nodeSize, ownBlock};
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(block) + kHeaderSize, bytes - kHeaderSize);
  return block;
}

void* NewBlock(std::size_t bytes, std::size_t nodeSize, bool ownBlock) {
  void* block = std::aligned_alloc(kBlockSize, bytes);
  return block == nullptr ? nullptr : PrepareBlock(block, bytes, nodeSize, ownBlock);
}

void* HandOut(void* node, std::size_t size) {
  ASAN_UNPOISON_MEMORY_REGION(node, size);
  std::memset(node, 0, size);
  return node;
}

}  // namespace

TNodePool::TSizeClass& TNodePool::ClassOf(std::size_t size) {
  for (TSizeClass& sizeClass : classes_) {
    if (sizeClass.size == size) return sizeClass;
  }
  return classes_.emplace_back(TSizeClass{size, nullptr, nullptr, nullptr});
}

void* TNodePool::AllocateOwnBlock(std::size_t size) {
  const std::size_t bytes = (kHeaderSize + size + kBlockSize - 1) & ~(kBlockSize - 1);
  if (bytes < size) return nullptr;
  void* block = NewBlock(bytes, size, true);
  return block == nullptr ? nullptr : HandOut(static_cast<char*>(block) + kHeaderSize, size);
}

void* TNodePool::Allocate(std::size_t size) {
  size = (std::max(size, sizeof(void*)) + 7) & ~std::size_t{7};
  if (size > kLargestSharedNode) return AllocateOwnBlock(size);
  TSizeClass& sizeClass = ClassOf(size);
  void* node = sizeClass.freeList;
  if (node != nullptr) {
    sizeClass.freeList = *static_cast<void**>(node);
  } else {
    if (static_cast<std::size_t>(sizeClass.end - sizeClass.next) < size) {
      void* block = NextBlock(size);
      if (block == nullptr) return nullptr;
      sizeClass.next = static_cast<char*>(block) + kHeaderSize;
      sizeClass.end = static_cast<char*>(block) + kBlockSize;
    }
    node = sizeClass.next;
    sizeClass.next += size;
  }
  ++live_;
  return HandOut(node, size);
}

void* TNodePool::NextBlock(std::size_t nodeSize) {
  if (blocksInUse_ < blocks_.size())
    return PrepareBlock(blocks_[blocksInUse_++], kBlockSize, nodeSize, false);
  if (blocks_.capacity() == blocks_.size()) blocks_.reserve(blocks_.size() * 2 + 16);
  void* block = NewBlock(kBlockSize, nodeSize, false);
  if (block == nullptr) return nullptr;
  blocks_.push_back(block);
  blocksInUse_ = blocks_.size();
  return block;
}

void TNodePool::Free(void* node) {
  if (node == nullptr) return;
  TBlockHeader* header = HeaderOf(node);
  if (header->ownBlock) {
    ASAN_UNPOISON_MEMORY_REGION(header,
                                (kHeaderSize + header->nodeSize + kBlockSize - 1) & ~(kBlockSize - 1));
    std::free(header);
    return;
  }
  TSizeClass& sizeClass = ClassOf(header->nodeSize);
  // The free list's link takes the node's first word; the rest is off limits.
  *static_cast<void**>(node) = sizeClass.freeList;
  sizeClass.freeList = node;
  ASAN_POISON_MEMORY_REGION(static_cast<char*>(node) + sizeof(void*), header->nodeSize - sizeof(void*));
  // With no node left every block is free: they are handed out again from the start.
  if (--live_ == 0) {
    classes_.clear();
    blocksInUse_ = 0;
  }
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
