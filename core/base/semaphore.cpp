/*
 * Counts permits under a mutex: Release adds one, Acquire takes one.
 */
#include "core/base/semaphore.h"

#include "core/base/log.h"

namespace TS50 {

void TQmSemaphore::Release() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (count_ < kMaximumCount) {
      ++count_;
      available_.notify_one();
      return;
    }
  }
  DebugLog("TQmSemaphore::Release refused: the count is at its maximum");
}

void TQmSemaphore::Acquire() {
  std::unique_lock<std::mutex> guard(mutex_);
  // The predicate is tested again after each wake-up, so a spurious one takes nothing.
  available_.wait(guard, [this] { return count_ > 0; });
  --count_;
}

}  // namespace TS50
