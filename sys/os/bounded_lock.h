// Taking a lock that another thread may hold for long (a thread held where it stands, a write that
// waits on a reader) without waiting for it for long.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>

namespace TS50 {

// Takes `lock`'s mutex if it comes free within waitMs; false otherwise. Tried now and then rather than
// waited on with a time-out, which the thread checker cannot follow.
inline bool LockWithin(std::unique_lock<std::mutex>& lock, int waitMs) {
  constexpr int kTryEveryMs = 5;
  if (lock.try_lock()) return true;
  for (int waitedMs = 0; waitedMs < waitMs; waitedMs += kTryEveryMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kTryEveryMs));
    if (lock.try_lock()) return true;
  }
  return false;
}

}  // namespace TS50
