// Waits in tests that always end: a wait that only ends when the code under test is right gives up after
// a bound far beyond any run here, however busy the machine, and fails the test saying what it waited for.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <string>
#include <thread>

namespace TS50 {

inline constexpr std::chrono::seconds kTestPatience{120};

// Polls until the condition holds; false, with the test failed, when `what` never happened.
inline bool WaitUntil(const std::function<bool()>& condition, const std::string& what) {
  const auto deadline = std::chrono::steady_clock::now() + kTestPatience;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ADD_FAILURE() << "waited " << kTestPatience.count() << " s for " << what;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The same for a condition variable's wait under `lock`.
template <typename TLock, typename TPredicate>
bool WaitFor(std::condition_variable& changed, TLock& lock, TPredicate condition, const std::string& what) {
  if (changed.wait_for(lock, kTestPatience, condition)) return true;
  ADD_FAILURE() << "waited " << kTestPatience.count() << " s for " << what;
  return false;
}

}  // namespace TS50
