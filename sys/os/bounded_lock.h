// A lock that another thread may hold for long (a thread held where it stands, a write that waits on a
// reader), waited on for a bounded time.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace TS50 {

// A mutex that can be waited on for a bounded time, and that is taken in the order it was asked for: each
// taker draws a ticket, and the lock goes to the tickets in turn, skipping those whose takers gave up. So a
// thread that gives it back and asks again at once (a writer of many lines) goes behind those waiting.
// Built on a mutex and a condition variable, which the thread checker follows; it does not follow
// pthread_mutex_clocklock, which std::timed_mutex waits in on the steady clock.
// Meets Lockable and TimedLockable, so std::unique_lock, std::lock_guard and std::condition_variable_any
// take it.
class TFairTimedMutex {
 public:
  using TClock = std::chrono::steady_clock;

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
  // Waits as long as the lock keeps changing hands (many takers in turn on a busy machine), and gives up
  // only once it has stayed `stuck` with one holder, or between two, with nothing taken or given back.
  bool try_lock_unless_stuck(TClock::duration stuck);
  void unlock();

 private:
  // Waits for the ticket drawn (guard held) until `deadline`, or until the lock has not changed hands for
  // `stuck`; false, with the ticket given up, when either came first.
  bool Take(std::unique_lock<std::mutex>& guard, TClock::time_point deadline, TClock::duration stuck);
  // Moves the turn to the next ticket whose taker still waits (guard held).
  void PassTurn();

  std::mutex guard_;
  // A waiter waits on the one its ticket falls to, so that a turn passed wakes the waiter whose turn it is
  // and few others.
  std::array<std::condition_variable, 8> turnPassed_;
  // The next ticket to draw, and the ticket whose turn it is: the lock is free when they are equal, and
  // otherwise held by the taker of `serving_` (or about to be, once it wakes).
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
  // Tickets whose takers gave up, all after `serving_`: their turns are skipped.
  std::vector<std::uint64_t> givenUp_;
  // When the lock was last taken or given back.
  TClock::time_point lastChange_ = TClock::now();
};

}  // namespace TS50
