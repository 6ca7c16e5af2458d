#pragma once

#include <atomic>
#include <mutex>
#include <thread>

namespace TS50 {

// Recursive lock. The owner is kept as the owning thread's id (not its small
// thread index, which every thread outside TThread shares as 0), so that
// TMutexReleaser can tell reliably whether the calling thread holds it.
class TMutex {
 public:
  static constexpr int kWaitForever = -1;

  TMutex() = default;
  TMutex(const TMutex&) = delete;
  TMutex& operator=(const TMutex&) = delete;

  // Waits at most `milliseconds` (kWaitForever: no limit). True when taken.
  bool Lock(int milliseconds = kWaitForever);
  // Releases one level. A thread that does not hold the lock is refused and logged.
  void Unlock();

  // How many levels the calling thread holds (0 when it does not own the lock).
  int GetLockCount() const;
  bool IsHeldByCurrentThread() const;

 private:
  bool TakeSystemLock(int milliseconds);

  std::recursive_timed_mutex mutex_;
  // Written only by the holder while it holds the lock; cleared before the
  // last level is released, so no thread ever sees itself as a stale owner.
  std::atomic<std::thread::id> owner_{};
  std::atomic<int> lockCount_{0};
};

// Scoped lock: takes the mutex on construction, releases it at the end of the
// scope (or at Unlock) when it was taken.
class TMutexLock {
 public:
  explicit TMutexLock(TMutex& mutex, int milliseconds = TMutex::kWaitForever);
  ~TMutexLock();
  TMutexLock(const TMutexLock&) = delete;
  TMutexLock& operator=(const TMutexLock&) = delete;

  bool IsLocked() const { return locked_; }
  void Unlock();

 private:
  TMutex& mutex_;
  bool locked_;
};

// Scoped full release: when the calling thread holds the mutex, releases every
// level it holds and takes them all again at the end of the scope. Lets another
// thread use a lock the caller holds while the caller waits for it.
class TMutexReleaser {
 public:
  explicit TMutexReleaser(TMutex& mutex);
  ~TMutexReleaser();
  TMutexReleaser(const TMutexReleaser&) = delete;
  TMutexReleaser& operator=(const TMutexReleaser&) = delete;

  int GetReleasedCount() const { return releasedCount_; }

 private:
  TMutex& mutex_;
  int releasedCount_;
};

}  // namespace TS50
