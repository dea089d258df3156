// Clang's thread-safety annotations: which lock guards a field and which lock a
// function needs, takes or gives back. Clang checks them (-Wthread-safety, on for
// every clang build); for other compilers they are empty.
//
// std::mutex carries no capability attribute in libstdc++, so a guarded field is
// guarded by a platform::Mutex and held through a platform::MutexLock. A condition
// variable is a std::condition_variable_any that waits on the Mutex itself while a
// MutexLock holds it; its predicate, which the analysis sees as a function of its
// own, says REQUIRES of the Mutex.
#pragma once

#include <mutex>

#if defined(__clang__)
#define PELLIX_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define PELLIX_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) PELLIX_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY PELLIX_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) PELLIX_THREAD_ATTRIBUTE(guarded_by(x))
#define REQUIRES(...) PELLIX_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) PELLIX_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) PELLIX_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) PELLIX_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) PELLIX_THREAD_ATTRIBUTE(lock_returned(x))
#define ASSERT_CAPABILITY(x) PELLIX_THREAD_ATTRIBUTE(assert_capability(x))

namespace platform {

// A std::mutex that the analysis knows as a lock.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }
  // Tells the analysis that the lock is held here, where an object whose life it does
  // not follow holds it (a MutexLock kept as a member). Checks nothing when it runs.
  void AssertHeld() const ASSERT_CAPABILITY(this) {}

 private:
  std::mutex mutex_;
};

// Holds a Mutex from its making to the end of its scope, as std::lock_guard does.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace platform
