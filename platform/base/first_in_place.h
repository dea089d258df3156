// A list that keeps its first element in place and the others in a vector: for the
// many small lists that often hold one element (the sub-items of a list view's items),
// so that filling those allocates nothing.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace platform {

template <typename T>
class FirstInPlaceList {
 public:
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The element at `index` (below size()).
  T& operator[](std::size_t index) { return index == 0 ? first_ : rest_[index - 1]; }
  const T& operator[](std::size_t index) const { return index == 0 ? first_ : rest_[index - 1]; }

  // Puts `value` at `index` (at most size()), moving the ones from there on up.
  void insert(std::size_t index, T value) {
    if (index == 0) {
      if (count_ > 0) rest_.insert(rest_.begin(), std::move(first_));
      first_ = std::move(value);
    } else {
      rest_.insert(rest_.begin() + static_cast<std::ptrdiff_t>(index - 1), std::move(value));
    }
    ++count_;
  }

  // Removes the element at `index` (below size()), moving the ones after it down.
  void erase(std::size_t index) {
    if (index == 0) {
      first_ = rest_.empty() ? T() : std::move(rest_.front());
      if (!rest_.empty()) rest_.erase(rest_.begin());
    } else {
      rest_.erase(rest_.begin() + static_cast<std::ptrdiff_t>(index - 1));
    }
    --count_;
  }

  // Adds default elements up to `count`; removes none.
  void grow(std::size_t count) {
    while (count_ < count) insert(count_, T());
  }

  void clear() {
    first_ = T();
    rest_.clear();
    count_ = 0;
  }

 private:
  T first_{};
  std::vector<T> rest_;
  std::size_t count_ = 0;
};

}  // namespace platform
