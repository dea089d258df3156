/*
 * Maps integer handles to shared kernel objects in one process-wide table under a mutex.
 * OpenHandle stores an object and returns a new handle. HandleObject returns a shared reference,
 * which keeps the object alive even if another thread closes the handle meanwhile. CloseHandle
 * removes the entry. An unknown handle sets ERROR_INVALID_HANDLE.
 */
#include "platform/base/handles.h"

#include <unordered_map>

#include "platform/base/thread_annotations.h"

namespace {

struct HandleTable {
  platform::Mutex lock;
  std::unordered_map<HANDLE, std::shared_ptr<platform::KernelObject>> objects GUARDED_BY(lock);
  // Starts at 4 and steps by 4, so 0 is never handed out.
  HANDLE next GUARDED_BY(lock) = 4;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

}  // namespace

namespace platform {

HANDLE OpenHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  const platform::MutexLock guard(table.lock);
  // Handles are multiples of four and skip values still open after a wrap.
  while (table.objects.count(table.next) != 0 || table.next <= 0) {
    table.next = table.next <= 0 ? 4 : table.next + 4;
  }
  HANDLE handle = table.next;
  table.next += 4;
  table.objects.emplace(handle, std::move(object));
  return handle;
}

std::shared_ptr<KernelObject> HandleObject(HANDLE handle) {
  HandleTable& table = Table();
  const platform::MutexLock guard(table.lock);
  auto found = table.objects.find(handle);
  if (found == table.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return found->second;
}

}  // namespace platform

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<platform::KernelObject> closing;
  {
    HandleTable& table = Table();
    const platform::MutexLock guard(table.lock);
    auto found = table.objects.find(handle);
    if (found == table.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The reference is moved out so the entry can be erased under the lock while the object's last
    // reference is dropped later, once the lock's scope has ended.
    closing = std::move(found->second);
    table.objects.erase(found);
  }
  // The object may be destroyed here, outside the table's lock.
  return TRUE;
}
