/*
 * CreateThread starts the routine on a detached std::thread that holds its own shared_ptr to a
 * ThreadObject, the same object the returned handle refers to. The creating call blocks in
 * WaitForId until the new thread has published its id. A suspended thread then sleeps on the same
 * condition variable until Resume clears its flag. When the routine returns, its answer becomes
 * the exit code and done_ is set, which releases every Wait and stops ExitCode from answering
 * STILL_ACTIVE.
 */
#include "platform/kernel/threads.h"

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/base/errors.h"
#include "platform/base/faults.h"
#include "platform/base/thread_annotations.h"
#include "platform/kernel/waits.h"

namespace {

class ThreadObject : public platform::Waitable {
 public:
  explicit ThreadObject(bool suspended) : suspended_(suspended) {}

  // An infinite wait blocks until done_ is set. A finite one answers WAIT_TIMEOUT if the routine
  // is still running when the time is up. Both return WAIT_OBJECT_0 at once for a thread that has
  // already ended.
  DWORD Wait(DWORD milliseconds) override {
    const platform::MutexLock hold(lock_);
    auto ended = [this]() REQUIRES(lock_) { return done_; };
    if (milliseconds == INFINITE) {
      changed_.wait(lock_, ended);
      return WAIT_OBJECT_0;
    }
    return changed_.wait_for(lock_, std::chrono::milliseconds(milliseconds), ended) ? WAIT_OBJECT_0
                                                                                    : WAIT_TIMEOUT;
  }

  // Runs on the new thread.
  void Run(LPTHREAD_START_ROUTINE routine, void* parameter) {
    {
      const platform::MutexLock hold(lock_);
      // The id is published and announced before the suspend check, so CreateThread, blocked in
      // WaitForId, can return even when this thread stays suspended.
      id_ = static_cast<DWORD>(gettid());
      changed_.notify_all();
      changed_.wait(lock_, [this]() REQUIRES(lock_) { return !suspended_; });
    }
    // The routine runs without the lock held, so Wait, Resume and ExitCode stay callable while it
    // works.
    DWORD code = routine(parameter);
    const platform::MutexLock hold(lock_);
    exitCode_ = code;
    done_ = true;
    changed_.notify_all();
  }

  DWORD Resume() {
    const platform::MutexLock hold(lock_);
    // Only one suspend level exists: the first Resume of a suspended thread answers 1, and any
    // later call answers 0.
    DWORD previous = suspended_ ? 1 : 0;
    suspended_ = false;
    changed_.notify_all();
    return previous;
  }

  DWORD WaitForId() {
    const platform::MutexLock hold(lock_);
    changed_.wait(lock_, [this]() REQUIRES(lock_) { return id_ != 0; });
    return id_;
  }

  DWORD ExitCode() {
    const platform::MutexLock hold(lock_);
    return done_ ? exitCode_ : STILL_ACTIVE;
  }

 private:
  platform::Mutex lock_;
  std::condition_variable_any changed_;
  bool suspended_ GUARDED_BY(lock_);
  bool done_ GUARDED_BY(lock_) = false;
  DWORD id_ GUARDED_BY(lock_) = 0;
  DWORD exitCode_ GUARDED_BY(lock_) = 0;
};

}  // namespace

HANDLE CreateThread(const SECURITY_ATTRIBUTES* /*security*/, std::size_t /*stackSize*/,
                    LPTHREAD_START_ROUTINE routine, void* parameter, DWORD flags, DWORD* threadId) {
  // A failure injected under this name makes creation answer a null handle before anything starts.
  if (platform::faults::ShouldFail("CreateThread")) return 0;
  if (!routine) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto object = std::make_shared<ThreadObject>((flags & CREATE_SUSPENDED) != 0);
  try {
    // The thread keeps its object alive until its routine has returned.
    std::thread([object, routine, parameter] { object->Run(routine, parameter); }).detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Waits for the new thread's first step in Run, so the id is known before the handle is handed
  // out.
  DWORD id = object->WaitForId();
  if (threadId) *threadId = id;
  return platform::OpenHandle(object);
}

DWORD ResumeThread(HANDLE thread) {
  auto object = platform::HandleObjectAs<ThreadObject>(thread);
  // A handle that does not refer to a thread answers (DWORD)-1.
  return object ? object->Resume() : static_cast<DWORD>(-1);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  auto object = platform::HandleObjectAs<ThreadObject>(thread);
  if (!object || !exitCode) return FALSE;
  *exitCode = object->ExitCode();
  return TRUE;
}

DWORD GetCurrentThreadId() { return static_cast<DWORD>(gettid()); }
