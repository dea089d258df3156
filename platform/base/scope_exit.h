// Runs a cleanup when a scope ends, by its end or by an exception: the finally block
// of a try/finally, written once next to what it undoes.
#pragma once

#include <utility>

namespace platform {

// A cleanup that throws on the normal path passes its error on, as a finally block
// would; one that throws while another error unwinds ends the program.
template <typename Cleanup>
class [[nodiscard]] ScopeExit {
 public:
  explicit ScopeExit(Cleanup cleanup) : cleanup_(std::move(cleanup)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() noexcept(false) { cleanup_(); }

 private:
  Cleanup cleanup_;
};

}  // namespace platform
