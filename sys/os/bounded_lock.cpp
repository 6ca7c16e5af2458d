#include "sys/os/bounded_lock.h"

#include <algorithm>

namespace TS50 {

bool TFairTimedMutex::TakeIfFree(const TWaiter* taker) {
  // The first waiter may take it, and anyone while the first has waited less than kHandOverAfterMs.
  const bool owedToTheFirst =
      !waiters_.empty() && waiters_.front() != taker &&
      TClock::now() - waiters_.front()->since >= std::chrono::milliseconds(kHandOverAfterMs);
  if (held_ || owedToTheFirst) return false;
  held_ = true;
  if (taker != nullptr) waiters_.erase(std::find(waiters_.begin(), waiters_.end(), taker));
  return true;
}

bool TFairTimedMutex::Take(std::unique_lock<std::mutex>& guard, const TClock::time_point* deadline) {
  if (TakeIfFree(nullptr)) return true;
  TWaiter waiter;
  waiters_.push_back(&waiter);
  while (!waiter.handedOver && !(waiters_.front() == &waiter && TakeIfFree(&waiter))) {
    if (deadline == nullptr) {
      waiter.turn.wait(guard);
    } else if (waiter.turn.wait_until(guard, *deadline) == std::cv_status::timeout && !waiter.handedOver &&
               !(waiters_.front() == &waiter && TakeIfFree(&waiter))) {
      waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &waiter));
      return false;
    }
  }
  return true;
}

void TFairTimedMutex::lock() {
  std::unique_lock<std::mutex> guard(guard_);
  Take(guard, nullptr);
}

bool TFairTimedMutex::try_lock() {
  std::lock_guard<std::mutex> guard(guard_);
  return TakeIfFree(nullptr);
}

bool TFairTimedMutex::try_lock_until(TClock::time_point deadline) {
  std::unique_lock<std::mutex> guard(guard_);
  return Take(guard, &deadline);
}

void TFairTimedMutex::unlock() {
  std::lock_guard<std::mutex> guard(guard_);
  if (waiters_.empty()) {
    held_ = false;
    return;
  }
  // The first waiter is told before the guard lets it go: its condition variable lives on its stack. Once
  // it has waited its while, the lock is its own before it wakes; before that, it takes the lock if it
  // comes first.
  TWaiter* first = waiters_.front();
  if (TClock::now() - first->since >= std::chrono::milliseconds(kHandOverAfterMs)) {
    waiters_.pop_front();
    first->handedOver = true;
  } else {
    held_ = false;
  }
  first->turn.notify_one();
}

}  // namespace TS50
