// The tree's node memory. Nodes are cut from blocks the tree owns, and a freed node's
// place goes on a free list of its size for the next node: building or loading a
// large tree asks the system for memory once per block instead of once per node, and
// siblings made one after another lie side by side. A word before every node names
// its size, so a node is freed by its address alone, also when the tree's node size
// changed since it was made. A node too large to share a block gets memory of its
// own, released with it. The shared blocks stay with the pool until it ends: when
// the last node goes they are handed out again from their start, so a tree that is
// cleared and loaded again (as a stream load does) reuses the same memory. A node's
// memory is zeroed as it is handed out, and only past the part its caller fills.
#pragma once

#include <cstddef>
#include <vector>

class TNodePool {
 public:
  TNodePool() = default;
  TNodePool(const TNodePool&) = delete;
  TNodePool& operator=(const TNodePool&) = delete;
  ~TNodePool() { ReleaseBlocks(); }

  // 8-aligned memory of at least `size` bytes, zero-filled from byte `zeroFrom` on
  // (the bytes before are the caller's to fill); nil when the system has no more
  // memory.
  void* Allocate(std::size_t size, std::size_t zeroFrom = 0);
  // Up to `count` such pieces side by side, `stride` bytes apart, for a caller that
  // makes many nodes at once: the first (nil when the system has no more memory);
  // `count` becomes the number made, at least one. Each is freed on its own.
  void* AllocateRun(std::size_t size, std::size_t zeroFrom, std::size_t& count, std::size_t& stride);
  // Memory that Allocate of this pool gave.
  void Free(void* node);
  // Whether FreeAll may take the place of freeing `nodes` nodes one by one: they are
  // all the pool holds, and none has memory of its own.
  bool CanFreeAll(std::size_t nodes) const { return ownLive_ == 0 && live_ == nodes; }
  // Frees every node at once.
  void FreeAll();

 private:
  struct TSizeClass {
    std::size_t size;
    void* freeList;  // of slots: a node's place with its size word
    char* next;      // the unused rest of the newest block
    char* end;
    bool restZeroed;  // whether that rest is all zero (a block new from the system)
  };
  // A tree's nodes mostly have one size: its class is looked at first, inline.
  TSizeClass& ClassOf(std::size_t size) {
    return !classes_.empty() && classes_.front().size == size ? classes_.front() : OtherClassOf(size);
  }
  TSizeClass& OtherClassOf(std::size_t size);
  void* AllocateOwnBlock(std::size_t size);
  // Room for one slot of `stride` bytes at least at sizeClass.next; false when the
  // system has no more memory.
  bool EnsureRoom(TSizeClass& sizeClass, std::size_t stride);
  // The next block for a size class: one handed out before the last reset, else new
  // (and zero-filled, which `zeroed` tells).
  void* NextBlock(bool& zeroed);
  void ReleaseBlocks();

  std::vector<TSizeClass> classes_;
  std::vector<void*> blocks_;
  std::size_t blocksInUse_ = 0;
  // Nodes in shared blocks, and nodes in memory of their own.
  std::size_t live_ = 0;
  std::size_t ownLive_ = 0;
};
