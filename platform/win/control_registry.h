// The state of each window of a family of controls (the standard controls, the common
// controls) and the family's drawing, found by the window's handle from any thread. A
// control's state lives from its creation to its WM_NCDESTROY.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/base/thread_annotations.h"
#include "platform/base/types.h"

namespace platform::win {

template <typename State, typename Drawing>
class ControlRegistry {
 public:
  // Every message to a control looks its state up, and a thread's messages mostly go to
  // one control many times over: the thread's last look answers without the lock while
  // no state came or went since.
  ControlRegistry() = default;
  ControlRegistry(const ControlRegistry&) = delete;
  ControlRegistry& operator=(const ControlRegistry&) = delete;
  // A registry made later in its place starts with no look at it.
  ~ControlRegistry() { changes_.fetch_add(1, std::memory_order_release); }

  std::shared_ptr<State> Of(HWND window) const {
    const std::uint64_t changes = changes_.load(std::memory_order_acquire);
    if (!tLookGone) {
      const Look& look = tLook.look;
      if (look.registry == this && look.window == window && look.changes == changes) {
        if (std::shared_ptr<State> state = look.state.lock()) return state;
      }
    }
    const MutexLock guard(lock_);
    auto found = states_.find(window);
    if (found == states_.end()) return nullptr;
    if (!tLookGone) tLook.look = Look{this, window, changes_.load(std::memory_order_relaxed), found->second};
    return found->second;
  }

  void Attach(HWND window, std::shared_ptr<State> state) {
    const MutexLock guard(lock_);
    states_[window] = std::move(state);
    changes_.fetch_add(1, std::memory_order_release);
  }

  // The state is freed after the lock is let go.
  void Detach(HWND window) {
    std::shared_ptr<State> leaving;
    const MutexLock guard(lock_);
    auto found = states_.find(window);
    if (found == states_.end()) return;
    leaving = std::move(found->second);
    states_.erase(found);
    changes_.fetch_add(1, std::memory_order_release);
  }

  Drawing CurrentDrawing() const {
    const MutexLock guard(lock_);
    return drawing_;
  }

  void SetDrawing(const Drawing& drawing) {
    const MutexLock guard(lock_);
    drawing_ = drawing;
  }

 private:
  // A thread's last look; it keeps no state alive. Once the thread's objects go (its
  // queue's end may still pass messages on) looks are not kept.
  struct Look {
    const ControlRegistry* registry = nullptr;
    HWND window = 0;
    std::uint64_t changes = 0;
    std::weak_ptr<State> state;
  };
  struct ThreadLook {
    Look look;
    ~ThreadLook() { tLookGone = true; }
  };
  static inline thread_local bool tLookGone = false;
  static inline thread_local ThreadLook tLook;

  mutable Mutex lock_;
  std::unordered_map<HWND, std::shared_ptr<State>> states_ GUARDED_BY(lock_);
  // Grows with every state attached or detached, and every registry that goes, in all
  // the registries of this kind.
  static inline std::atomic<std::uint64_t> changes_{0};
  Drawing drawing_ GUARDED_BY(lock_){};
};

}  // namespace platform::win
