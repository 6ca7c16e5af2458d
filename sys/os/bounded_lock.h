// A lock that another thread may hold for long (a thread held where it stands, a write that waits on a
// reader), waited on for a bounded time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace TS50 {

// A mutex that can be waited on for a bounded time, and that keeps its waiters in the order they came.
// A thread that gives it back and takes it again at once (a writer of many lines) may go ahead of the
// first of them for kHandOverAfterMs at most: from then on the lock is handed to that waiter as it is given
// back, so no waiter is kept past its bound while the lock changes hands. Built on a mutex and condition
// variables, which the thread checker follows; it does not follow pthread_mutex_clocklock, which
// std::timed_mutex waits in on the steady clock.
// Meets Lockable and TimedLockable, so std::unique_lock, std::lock_guard and std::condition_variable_any
// take it.
class TFairTimedMutex {
 public:
  using TClock = std::chrono::steady_clock;
  static constexpr int kHandOverAfterMs = 2;

  TFairTimedMutex() = default;
  TFairTimedMutex(const TFairTimedMutex&) = delete;
  TFairTimedMutex& operator=(const TFairTimedMutex&) = delete;

  void lock();
  bool try_lock();
  bool try_lock_until(TClock::time_point deadline);
  template <class Rep, class Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
    return try_lock_until(TClock::now() + std::chrono::duration_cast<TClock::duration>(wait));
  }
  void unlock();

 private:
  struct TWaiter {
    std::condition_variable turn;
    TClock::time_point since = TClock::now();
    bool handedOver = false;
  };
  // Takes the lock when it is free and no waiter is owed it (guard held).
  bool TakeIfFree(const TWaiter* taker);
  // Waits for the lock (guard held); false when the deadline (if any) came first.
  bool Take(std::unique_lock<std::mutex>& guard, const TClock::time_point* deadline);

  std::mutex guard_;
  bool held_ = false;
  std::deque<TWaiter*> waiters_;
};

}  // namespace TS50
