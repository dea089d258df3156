/*
 * Plans failures for named operations, for tests of error paths. FailNext sets how many of the
 * next calls to an operation fail and with which error code. The operation asks ShouldFail, which
 * uses up one planned failure, sets that error as the last error and answers true. All plans live
 * in one process-wide map under a mutex. An atomic total of the failures still planned lets
 * ShouldFail answer false without taking the lock when none remain.
 */
#include "platform/base/faults.h"

#include <atomic>
#include <map>
#include <string>

#include "platform/base/errors.h"
#include "platform/base/thread_annotations.h"

namespace platform::faults {
namespace {

struct Plan {
  int count = 0;
  DWORD error = ERROR_SUCCESS;
};

struct Plans {
  Mutex lock;
  std::map<std::string, Plan, std::less<>> byOperation GUARDED_BY(lock);
  std::atomic<int> total{0};  // lets ShouldFail skip the lock when nothing is planned
};

Plans& ThePlans() {
  static Plans plans;
  return plans;
}

}  // namespace

void FailNext(std::string_view operation, int count, DWORD error) {
  Plans& plans = ThePlans();
  const MutexLock guard(plans.lock);
  Plan& plan = plans.byOperation[std::string(operation)];
  // Adds only the difference to the total, so it stays the sum of every plan's count: replacing a
  // plan of 2 with one of 5 adds 3, and a count of 0 takes the old 2 off.
  plans.total += count - plan.count;
  plan = Plan{count, error};
}

bool ShouldFail(std::string_view operation) {
  Plans& plans = ThePlans();
  if (plans.total.load(std::memory_order_acquire) == 0) return false;
  const MutexLock guard(plans.lock);
  auto found = plans.byOperation.find(operation);
  // A plan that is used up stays in the map with count 0 until it is replaced or ClearAll runs.
  if (found == plans.byOperation.end() || found->second.count == 0) return false;
  --found->second.count;
  --plans.total;
  SetLastError(found->second.error);
  return true;
}

int Pending(std::string_view operation) {
  Plans& plans = ThePlans();
  const MutexLock guard(plans.lock);
  auto found = plans.byOperation.find(operation);
  return found == plans.byOperation.end() ? 0 : found->second.count;
}

void ClearAll() {
  Plans& plans = ThePlans();
  const MutexLock guard(plans.lock);
  plans.byOperation.clear();
  // Reset together with the map so the lock-free check in ShouldFail matches the now empty map.
  plans.total = 0;
}

}  // namespace platform::faults
