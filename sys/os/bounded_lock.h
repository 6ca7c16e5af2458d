// A lock that another thread may hold for long (a thread held where it stands, a write that waits on a
// reader), waited on for a bounded time.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace TS50 {

// A mutex that can be waited on for a bounded time, or for as long as no one holder is stuck with it. It
// is not taken in any set order: a thread that gives it back and asks again at once may take it before
// those waiting. Built on a mutex and a condition variable, which the thread checker follows; it does not
// follow pthread_mutex_clocklock, which std::timed_mutex waits in on the steady clock.
// Meets Lockable and TimedLockable, so std::unique_lock, std::lock_guard and std::condition_variable_any
// take it.
class TBoundedMutex {
 public:
  using TClock = std::chrono::steady_clock;

  TBoundedMutex() = default;
  TBoundedMutex(const TBoundedMutex&) = delete;
  TBoundedMutex& operator=(const TBoundedMutex&) = delete;

  void lock();
  bool try_lock();
  bool try_lock_until(TClock::time_point deadline);
  template <class Rep, class Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
    return try_lock_until(TClock::now() + std::chrono::duration_cast<TClock::duration>(wait));
  }
  // Waits as long as the lock keeps changing hands (many takers on a busy machine), and gives up only on a
  // holder that has kept it `stuck` from its own taking of it, and is stuck: held up in a wait of its own
  // (a write the disk holds, a thread held where it stands), not waiting for a core, running, or on its
  // way out. A free lock is held by no one, however long a woken waiter takes to come and take it.
  bool try_lock_unless_stuck(TClock::duration stuck);
  void unlock();

 private:
  // Waits (guard held) until the lock is free and takes it; false when `deadline` comes first, or the
  // holder of the moment is stuck with it for `stuck`.
  bool Take(std::unique_lock<std::mutex>& guard, TClock::time_point deadline, TClock::duration stuck);
  // Takes the free lock (guard held).
  void TakeFree();

  std::mutex guard_;
  std::condition_variable freed_;
  bool held_ = false;
  // The present holder's take (guard held): when, by which thread, and its count, which tells one take
  // from the next.
  TClock::time_point heldSince_;
  pid_t holder_ = 0;
  std::uint64_t takes_ = 0;
  // The holder has begun to give it back (set without the guard, which a waiter may hold meanwhile).
  std::atomic<bool> leaving_{false};
};

}  // namespace TS50
