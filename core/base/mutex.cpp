#include "core/base/mutex.h"

#include <chrono>

#include "core/base/log.h"

namespace TS50 {

bool TMutex::TakeSystemLock(int milliseconds) {
  if (milliseconds < 0) {
    mutex_.lock();
    return true;
  }
  if (milliseconds == 0) return mutex_.try_lock();
  // A system-clock deadline waits in pthread_mutex_timedlock, which thread
  // checkers understand (the steady-clock wait is invisible to them).
  return mutex_.try_lock_until(std::chrono::system_clock::now() +
                               std::chrono::milliseconds(milliseconds));
}

bool TMutex::Lock(int milliseconds) {
  if (!TakeSystemLock(milliseconds)) return false;
  owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  lockCount_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void TMutex::Unlock() {
  // Releasing a lock one does not hold is a caller bug; refused so that the
  // lock's state stays sound.
  if (!IsHeldByCurrentThread()) {
    DebugLog("TMutex::Unlock refused: the calling thread does not hold the lock");
    return;
  }
  if (lockCount_.fetch_sub(1, std::memory_order_relaxed) == 1)
    owner_.store(std::thread::id(), std::memory_order_relaxed);
  mutex_.unlock();
}

int TMutex::GetLockCount() const {
  return IsHeldByCurrentThread() ? lockCount_.load(std::memory_order_relaxed) : 0;
}

bool TMutex::IsHeldByCurrentThread() const {
  return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

TMutexLock::TMutexLock(TMutex& mutex, int milliseconds)
    : mutex_(mutex), locked_(mutex.Lock(milliseconds)) {}

TMutexLock::~TMutexLock() { Unlock(); }

void TMutexLock::Unlock() {
  if (!locked_) return;
  mutex_.Unlock();
  locked_ = false;
}

TMutexReleaser::TMutexReleaser(TMutex& mutex) : mutex_(mutex), releasedCount_(mutex.GetLockCount()) {
  for (int i = 0; i < releasedCount_; ++i) mutex_.Unlock();
}

TMutexReleaser::~TMutexReleaser() {
  for (; releasedCount_ > 0; --releasedCount_) mutex_.Lock(TMutex::kWaitForever);
}

}  // namespace TS50
