#include "sys/os/bounded_lock.h"

#include <algorithm>

namespace TS50 {

bool TFairTimedMutex::Take(std::unique_lock<std::mutex>& guard, TClock::time_point deadline, TClock::duration stuck) {
  const std::uint64_t ticket = nextTicket_++;
  std::condition_variable& turnPassed = turnPassed_[ticket % turnPassed_.size()];
  while (serving_ != ticket) {
    const TClock::time_point stuckAt = lastChange_ + std::min(stuck, TClock::time_point::max() - lastChange_);
    const TClock::time_point giveUpAt = std::min(deadline, stuckAt);
    if (giveUpAt == TClock::time_point::max()) {
      turnPassed.wait(guard);
      continue;
    }
    // Woken when the turn passes to a ticket of this one's condition variable; a bound is looked at
    // again when the wait for it ends, from the lock's last change then.
    turnPassed.wait_until(guard, giveUpAt);
    if (serving_ == ticket) break;
    // The lock may have changed hands as the wait ended: the bound is measured from that change.
    const TClock::time_point now = TClock::now();
    if (now >= deadline || now - lastChange_ >= stuck) {
      givenUp_.push_back(ticket);
      return false;
    }
  }
  lastChange_ = TClock::now();
  return true;
}

void TFairTimedMutex::PassTurn() {
  ++serving_;
  while (serving_ != nextTicket_) {
    const auto skipped = std::find(givenUp_.begin(), givenUp_.end(), serving_);
    if (skipped == givenUp_.end()) return;
    givenUp_.erase(skipped);
    ++serving_;
  }
}

void TFairTimedMutex::lock() {
  std::unique_lock<std::mutex> guard(guard_);
  Take(guard, TClock::time_point::max(), TClock::duration::max());
}

bool TFairTimedMutex::try_lock() {
  std::lock_guard<std::mutex> guard(guard_);
  if (serving_ != nextTicket_) return false;
  ++nextTicket_;
  lastChange_ = TClock::now();
  return true;
}

bool TFairTimedMutex::try_lock_until(TClock::time_point deadline) {
  std::unique_lock<std::mutex> guard(guard_);
  return Take(guard, deadline, TClock::duration::max());
}

bool TFairTimedMutex::try_lock_unless_stuck(TClock::duration stuck) {
  std::unique_lock<std::mutex> guard(guard_);
  return Take(guard, TClock::time_point::max(), stuck);
}

void TFairTimedMutex::unlock() {
  std::lock_guard<std::mutex> guard(guard_);
  PassTurn();
  lastChange_ = TClock::now();
  turnPassed_[serving_ % turnPassed_.size()].notify_all();
}

}  // namespace TS50
