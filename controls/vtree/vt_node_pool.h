// The tree's node memory. Nodes are cut from blocks the tree owns, and a freed node's
// place goes on a free list of its size for the next node: building or loading a
// large tree asks the system for memory once per block instead of once per node, and
// siblings made one after another lie side by side. A word before every node names
// its size, so a node is freed by its address alone, also when the tree's node size
// changed since it was made. A node too large to share a block gets memory of its
// own, released with it. The shared blocks stay with the pool until it ends: when
// the last node goes they are handed out again from their start, so a tree that is
// cleared and loaded again (as a stream load does) reuses the same memory.
#pragma once

#include <cstddef>
#include <vector>

class TNodePool {
 public:
  TNodePool() = default;
  TNodePool(const TNodePool&) = delete;
  TNodePool& operator=(const TNodePool&) = delete;
  ~TNodePool() { ReleaseBlocks(); }

  // Zero-filled, 8-aligned memory of at least `size` bytes; nil when the system has
  // no more memory.
  void* Allocate(std::size_t size);
  // Memory that Allocate of this pool gave.
  void Free(void* node);

 private:
  struct TSizeClass {
    std::size_t size;
    void* freeList;  // of slots: a node's place with its size word
    char* next;      // the unused rest of the newest block, all zero
    char* end;
  };
  // A tree's nodes mostly have one size: its class is looked at first, inline.
  TSizeClass& ClassOf(std::size_t size) {
    return !classes_.empty() && classes_.front().size == size ? classes_.front() : OtherClassOf(size);
  }
  TSizeClass& OtherClassOf(std::size_t size);
  void* AllocateOwnBlock(std::size_t size);
  // The next block for a size class: one handed out before the last reset, else new.
  void* NextBlock();
  void ReleaseBlocks();

  std::vector<TSizeClass> classes_;
  std::vector<void*> blocks_;
  std::size_t blocksInUse_ = 0;
  std::size_t live_ = 0;
};
