// An object installed for every thread to call (the display backend, the tray's host,
// the desktop's clipboard), replaced only once no other thread is inside a call
// through it: whoever replaces it may then destroy the old one at once. A thread may
// replace it from inside a call of its own, which it then finishes on the old object.
#pragma once

#include <atomic>
#include <condition_variable>

#include "platform/base/thread_annotations.h"

namespace platform {

template <typename T>
class Installed {
 public:
  // A call through the installed object (nullptr when none is), which stays installed
  // until the use ends.
  class Use {
   public:
    explicit Use(Installed& installed) : installed_(installed) {
      // With none installed there is nothing to keep: the two atomic counts, which
      // cost as much as a posted message (the display is asked on every look at a
      // queue), are skipped.
      if (installed_.object_.load() == nullptr) return;
      counted_ = true;
      installed_.uses_.fetch_add(1);
      ++tUses;
      object_ = installed_.object_.load();
    }
    ~Use() {
      if (!counted_) return;
      --tUses;
      installed_.uses_.fetch_sub(1);
      if (installed_.replacing_.load() != 0) {
        const MutexLock guard(installed_.lock_);
        installed_.ended_.notify_all();
      }
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    T* operator->() const { return object_; }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

   private:
    Installed& installed_;
    T* object_ = nullptr;
    bool counted_ = false;
  };

  // Installs `object` (nullptr: none) and waits for the other threads' uses of the
  // one before to end.
  void Set(T* object) {
    object_.store(object);
    const MutexLock guard(lock_);
    ++replacing_;
    ended_.wait(lock_, [this] { return uses_.load() == tUses; });
    --replacing_;
  }
  // The installed object, for a look only (whether one is): a call goes through a Use.
  T* Peek() const { return object_.load(); }

 private:
  // One count per thread and kind of object: a thread's uses of all objects of a kind
  // (there is one of each kind) are its own to finish.
  static inline thread_local int tUses = 0;
  std::atomic<T*> object_{nullptr};
  std::atomic<int> uses_{0};
  std::atomic<int> replacing_{0};  // threads waiting in Set
  // Guards no field (they are atomic): it keeps a use's end from being told between
  // Set's look at the count and its wait.
  Mutex lock_;
  std::condition_variable_any ended_;
};

}  // namespace platform
