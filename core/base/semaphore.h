#pragma once

#include <condition_variable>
#include <mutex>

namespace TS50 {

// Counting semaphore: starts at 0, holds at most kMaximumCount.
class TQmSemaphore {
 public:
  static constexpr int kMaximumCount = 10000000;

  TQmSemaphore() = default;
  TQmSemaphore(const TQmSemaphore&) = delete;
  TQmSemaphore& operator=(const TQmSemaphore&) = delete;

  // Adds one to the count and wakes one waiter. At the maximum the release is
  // refused and logged, leaving the count unchanged.
  void Release();
  // Waits, without time-out, until the count is positive and takes one.
  void Acquire();

 private:
  std::mutex mutex_;
  std::condition_variable available_;
  int count_ = 0;
};

}  // namespace TS50
