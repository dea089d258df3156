/*
 * Local blocks are plain heap allocations. Global blocks live in a locked table keyed by handle,
 * where the handle is the block's own data pointer, and each block keeps its requested size and a
 * lock count. Both allocators answer a planned failure with a null result.
 */
#include "platform/kernel/memory.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <unordered_map>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/thread_annotations.h"

HLOCAL LocalAlloc(UINT flags, std::size_t bytes) {
  if (platform::faults::ShouldFail("LocalAlloc")) return nullptr;
  // A zero-sized block is still a distinct block that LocalFree accepts.
  void* memory = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  if (!memory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

HLOCAL LocalFree(HLOCAL memory) {
  // Always returns null; free accepts a null pointer.
  std::free(memory);
  return nullptr;
}

namespace {

struct GlobalBlock {
  std::unique_ptr<std::byte[]> bytes;
  std::size_t size = 0;
  int locks = 0;
};

// The live global blocks by handle. Any thread may allocate, lock and free.
struct GlobalBlocks {
  platform::Mutex lock;
  std::unordered_map<HGLOBAL, GlobalBlock> blocks GUARDED_BY(lock);
};

GlobalBlocks& Blocks() {
  static GlobalBlocks blocks;
  return blocks;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  if (platform::faults::ShouldFail("GlobalAlloc")) return nullptr;
  GlobalBlock block;
  // A zero-sized block is still a distinct block with a handle of its own.
  block.bytes.reset((flags & GMEM_ZEROINIT) ? new (std::nothrow) std::byte[bytes ? bytes : 1]()
                                            : new (std::nothrow) std::byte[bytes ? bytes : 1]);
  if (!block.bytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The recorded size is the size that was asked for, so a zero-byte block reports size 0 even
  // though one byte backs it.
  block.size = bytes;
  // GlobalLock later returns this same pointer.
  HGLOBAL handle = block.bytes.get();
  const platform::MutexLock guard(Blocks().lock);
  Blocks().blocks.emplace(handle, std::move(block));
  return handle;
}

void* GlobalLock(HGLOBAL memory) {
  const platform::MutexLock guard(Blocks().lock);
  auto it = Blocks().blocks.find(memory);
  if (it == Blocks().blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++it->second.locks;
  return it->second.bytes.get();
}

BOOL GlobalUnlock(HGLOBAL memory) {
  const platform::MutexLock guard(Blocks().lock);
  auto it = Blocks().blocks.find(memory);
  if (it == Blocks().blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (it->second.locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  // Answers TRUE while locks remain, and the last unlock answers FALSE with ERROR_SUCCESS. For
  // example, after two locks the unlocks give TRUE, then FALSE, then FALSE with ERROR_NOT_LOCKED.
  if (--it->second.locks > 0) return TRUE;
  SetLastError(ERROR_SUCCESS);
  return FALSE;
}

std::size_t GlobalSize(HGLOBAL memory) {
  const platform::MutexLock guard(Blocks().lock);
  auto it = Blocks().blocks.find(memory);
  if (it == Blocks().blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return it->second.size;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  const platform::MutexLock guard(Blocks().lock);
  // A block is freed whatever its lock count; an unknown handle is returned unchanged, and success
  // returns null.
  if (Blocks().blocks.erase(memory) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  return nullptr;
}
