// What xcb hands over (a reply, an event) is the caller's to free with free(): held
// in an XcbReply, it is freed on every path out.
#pragma once

#include <cstdlib>
#include <memory>

namespace platform::display {

struct FreeDeleter {
  void operator()(void* memory) const { std::free(memory); }
};

template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// Owns a reply or event from xcb (null stays null).
template <typename T>
XcbReply<T> Owned(T* reply) {
  return XcbReply<T>(reply);
}

}  // namespace platform::display
