/*
 * Runs one shared background thread that validates tree caches. Trees acquire it by reference
 * count and queue themselves with a window, and the thread takes jobs first in, first out. For
 * each job it sends the window a state-change message before and after DoValidateCache, and it
 * marks that tree as current while doing so. The last release takes the worker out of the shared
 * slot and destroys it, which joins the thread.
 */
#include "controls/vtree/vt_worker.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <thread>

#include "controls/vtree/vt_object.h"
#include "platform/base/thread_annotations.h"
#include "platform/win/message_queue.h"

namespace {

// One queued validation: the tree, and the window that receives its state messages.
struct Job {
  TViewTreeObject* tree;
  HWND window;
};

// The one worker: its thread, its waiting list and the work signal (an automatic
// reset: one signal wakes the worker once).
class TWorkerThread {
 public:
  // thread_ is declared last, so the lock, flags and queue exist before Run starts on the new
  // thread.
  TWorkerThread() : thread_([this] { Run(); }) {}
  ~TWorkerThread() {
    {
      const platform::MutexLock guard(lock_);
      // Raising signalled_ together with terminated_ lets the wait in Run return, and Run checks
      // terminated_ before any job.
      terminated_ = true;
      signalled_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  void Queue(TViewTreeObject& tree, HWND window) {
    {
      const platform::MutexLock guard(lock_);
      // A tree already waiting keeps its place and takes the newer window instead of getting a
      // second entry.
      auto known =
          std::find_if(waiting_.begin(), waiting_.end(), [&](const Job& job) { return job.tree == &tree; });
      if (known == waiting_.end()) {
        waiting_.push_back(Job{&tree, window});
      } else {
        known->window = window;
      }
      signalled_ = true;
    }
    wake_.notify_all();
  }

  bool Unqueue(TViewTreeObject& tree) {
    const platform::MutexLock guard(lock_);
    // True when the tree had been waiting. A job the thread has already taken is not affected.
    return std::erase_if(waiting_, [&](const Job& job) { return job.tree == &tree; }) > 0;
  }

  bool Holds(const TViewTreeObject& tree) {
    const platform::MutexLock guard(lock_);
    return current_ == &tree;
  }

 private:
  void Run() {
    for (;;) {
      Job job{};
      {
        const platform::MutexLock guard(lock_);
        // The predicate covers spurious wakeups and a signal sent before the wait began.
        wake_.wait(lock_, [this]() REQUIRES(lock_) { return signalled_; });
        signalled_ = false;
        if (terminated_) return;
        if (waiting_.empty()) continue;
        job = waiting_.front();
        waiting_.pop_front();
        current_ = job.tree;
        // One signal may stand for several queued jobs, so the flag is raised again while any
        // remain.
        if (!waiting_.empty()) signalled_ = true;
      }
      // Validation runs outside the lock, so Queue, Unqueue and Holds do not wait for it.
      // SendMessageA blocks the worker until the window's thread handles each message.
      Validate(job);
      const platform::MutexLock guard(lock_);
      // Cleared under the lock, so Holds turns false only after the tree is no longer in use.
      current_ = nullptr;
    }
  }

  // The tree stays alive while it is the current tree: its release waits for that.
  static void Validate(const Job& job) {
    SendMessageA(job.window, WM_CHANGESTATE, ChangeValidating, ChangeUseCache);
    unsigned enter = 0;
    // ChangeUseCache is entered only when validation was not stopped and DoValidateCache returned
    // true. In that case ChangeValidationNeeded is also left.
    if (!job.tree->ValidationStopped() && job.tree->DoValidateCache()) enter = ChangeUseCache;
    const unsigned leave =
        ChangeStopValidation | ChangeValidating | (enter != 0 ? ChangeValidationNeeded : 0u);
    SendMessageA(job.window, WM_CHANGESTATE, enter, leave);
  }

  platform::Mutex lock_;
  std::condition_variable_any wake_;
  bool signalled_ GUARDED_BY(lock_) = false;
  bool terminated_ GUARDED_BY(lock_) = false;
  std::deque<Job> waiting_ GUARDED_BY(lock_);
  TViewTreeObject* current_ GUARDED_BY(lock_) = nullptr;
  std::thread thread_;
};

// Trees live on their own threads but acquire and release the worker there; the
// guard keeps the worker's life and reference count consistent.
struct TWorkerSlot {
  platform::Mutex lock;
  std::unique_ptr<TWorkerThread> worker GUARDED_BY(lock);
  int references GUARDED_BY(lock) = 0;
};

TWorkerSlot& Slot() {
  // A function-local static, created on first use.
  static TWorkerSlot slot;
  return slot;
}

TWorkerThread* CurrentWorker() {
  TWorkerSlot& slot = Slot();
  const platform::MutexLock guard(slot.lock);
  return slot.worker.get();
}

}  // namespace

void AcquireValidationWorker() {
  TWorkerSlot& slot = Slot();
  const platform::MutexLock guard(slot.lock);
  if (!slot.worker) slot.worker = std::make_unique<TWorkerThread>();
  ++slot.references;
}

void ReleaseValidationWorker(TViewTreeObject& tree) {
  tree.StopCacheValidation();
  std::unique_ptr<TWorkerThread> ending;
  {
    TWorkerSlot& slot = Slot();
    const platform::MutexLock guard(slot.lock);
    // Without a worker the count is left unchanged.
    if (!slot.worker) return;
    if (--slot.references == 0) ending = std::move(slot.worker);
  }
  // Joined outside the lock: the worker never takes it.
  ending.reset();
}

void QueueTreeForValidation(TViewTreeObject& tree, HWND window) {
  if (TWorkerThread* worker = CurrentWorker()) worker->Queue(tree, window);
}

bool UnqueueTree(TViewTreeObject& tree) {
  TWorkerThread* worker = CurrentWorker();
  return worker != nullptr && worker->Unqueue(tree);
}

bool WorkerHoldsTree(const TViewTreeObject& tree) {
  TWorkerThread* worker = CurrentWorker();
  return worker != nullptr && worker->Holds(tree);
}

bool ValidationWorkerRunning() { return CurrentWorker() != nullptr; }
