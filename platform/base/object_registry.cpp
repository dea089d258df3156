/*
 * Keeps the process-wide table from ids to objects. Each entry holds the type the object was added
 * as, plus either an owning reference (handed over) or a weak one (registered). AddObject takes
 * ids from a counter that skips 0 and skips any id whose entry is still alive. FindObject checks
 * the type, returns the object, and drops an entry that is dead or being taken. Every access goes
 * through one mutex.
 */
#include "platform/base/object_registry.h"

#include <unordered_map>

#include "platform/base/thread_annotations.h"

namespace platform {
namespace {

struct Entry {
  std::type_index type;
  std::shared_ptr<void> owned;  // set for handed-over objects
  std::weak_ptr<void> watched;  // set for registered objects
};

struct Registry {
  Mutex lock;
  std::unordered_map<ObjectId, Entry> entries GUARDED_BY(lock);
  ObjectId next GUARDED_BY(lock) = 1;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

namespace detail {

ObjectId AddObject(std::shared_ptr<void> object, std::type_index type, bool owned) {
  if (!object) return 0;
  Registry& registry = TheRegistry();
  const MutexLock guard(registry.lock);
  // Dead registrations give their ids back only here, so an id is never reused
  // while a lookup could still reach its object.
  for (;;) {
    ObjectId id = registry.next++;
    // Once the 32-bit counter wraps, 0 comes round again and is skipped, so no object ever gets id
    // 0.
    if (id == 0) continue;
    auto found = registry.entries.find(id);
    if (found != registry.entries.end()) {
      // An id that still owns an object or watches a live one is passed over. A dead weak entry is
      // erased, and its id is given to the new object.
      if (found->second.owned || !found->second.watched.expired()) continue;
      registry.entries.erase(found);
    }
    Entry entry{type, nullptr, {}};
    if (owned) {
      entry.owned = std::move(object);
    } else {
      entry.watched = object;
    }
    registry.entries.emplace(id, std::move(entry));
    return id;
  }
}

std::shared_ptr<void> FindObject(ObjectId id, std::type_index type, bool take) {
  Registry& registry = TheRegistry();
  const MutexLock guard(registry.lock);
  auto found = registry.entries.find(id);
  if (found == registry.entries.end() || found->second.type != type) return nullptr;
  // An owned object is returned as is. For a registered one, the weak lock yields null once the
  // object is gone.
  std::shared_ptr<void> object = found->second.owned ? found->second.owned : found->second.watched.lock();
  // A dead registration is dropped as soon as a lookup finds it, and so is a taken one: a second
  // TakeObject of the same id returns null.
  if (!object || take) registry.entries.erase(found);
  return object;
}

}  // namespace detail

void ForgetObject(ObjectId id) {
  // Declared before the guard so that it is destroyed after the guard: a handed-over object nobody
  // took is released only once the lock is free.
  std::shared_ptr<void> released;
  Registry& registry = TheRegistry();
  const MutexLock guard(registry.lock);
  auto found = registry.entries.find(id);
  if (found == registry.entries.end()) return;
  released = std::move(found->second.owned);
  registry.entries.erase(found);
}

std::size_t RegisteredObjectCount() {
  Registry& registry = TheRegistry();
  const MutexLock guard(registry.lock);
  return registry.entries.size();
}

}  // namespace platform
