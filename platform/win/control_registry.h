// The state of each window of a family of controls (the standard controls, the common
// controls) and the family's drawing, found by the window's handle from any thread. A
// control's state lives from its creation to its WM_NCDESTROY.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/base/types.h"

namespace platform::win {

template <typename State, typename Drawing>
class ControlRegistry {
 public:
  std::shared_ptr<State> Of(HWND window) const {
    std::lock_guard guard(lock_);
    auto found = states_.find(window);
    return found == states_.end() ? nullptr : found->second;
  }

  void Attach(HWND window, std::shared_ptr<State> state) {
    std::lock_guard guard(lock_);
    states_[window] = std::move(state);
  }

  // The state is freed after the lock is let go.
  void Detach(HWND window) {
    std::shared_ptr<State> leaving;
    std::lock_guard guard(lock_);
    auto found = states_.find(window);
    if (found == states_.end()) return;
    leaving = std::move(found->second);
    states_.erase(found);
  }

  Drawing CurrentDrawing() const {
    std::lock_guard guard(lock_);
    return drawing_;
  }

  void SetDrawing(const Drawing& drawing) {
    std::lock_guard guard(lock_);
    drawing_ = drawing;
  }

 private:
  mutable std::mutex lock_;
  std::unordered_map<HWND, std::shared_ptr<State>> states_;
  Drawing drawing_{};
};

}  // namespace platform::win
