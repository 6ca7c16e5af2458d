/*
 * Checks TMutex as a recursive lock with an owner, and the two scope guards built on it:
 * TMutexLock takes a level and gives it back, while TMutexReleaser gives up all the caller's
 * levels and takes them back at scope end. TakenByAnotherThread probes the lock without waiting,
 * and THolder keeps it taken for as long as the object lives. Semaphores order the threads, so no
 * test sleeps.
 */
#include "core/base/mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/base/semaphore.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

// The probe needs its own thread, because a recursive lock would let its owner in again. The join
// makes the plain bool readable afterwards, and a successful probe leaves the lock free.
bool TakenByAnotherThread(TMutex& mutex) {
  bool taken = false;
  std::thread([&] {
    taken = mutex.Lock(0);
    if (taken) mutex.Unlock();
  }).join();
  return taken;
}

// A plain std::thread (thread index 0, like the main thread) holding a lock
// until told to let go.
class THolder {
 public:
  explicit THolder(TMutex& mutex) : thread_([this, &mutex] {
    mutex.Lock();
    holding_.Release();
    letGo_.Acquire();
    mutex.Unlock();
  }) {
    // Returns only once the thread has the lock. A caller already holding the mutex would wait
    // here forever.
    holding_.Acquire();
  }
  ~THolder() {
    // Must come before the join, as the thread waits for it before unlocking.
    letGo_.Release();
    thread_.join();
  }

 private:
  // Declared before thread_, so both semaphores exist when the thread starts using them.
  TQmSemaphore holding_, letGo_;
  std::thread thread_;
};

TEST(Mutex, IsRecursiveAndCountsTheOwnersLevels) {
  TMutex mutex;
  EXPECT_EQ(mutex.GetLockCount(), 0);
  for (int level = 1; level <= 3; ++level) {
    ASSERT_TRUE(mutex.Lock());
    EXPECT_EQ(mutex.GetLockCount(), level);
  }
  EXPECT_TRUE(mutex.IsHeldByCurrentThread());
  EXPECT_FALSE(TakenByAnotherThread(mutex));

  mutex.Unlock();
  mutex.Unlock();
  EXPECT_EQ(mutex.GetLockCount(), 1);
  EXPECT_FALSE(TakenByAnotherThread(mutex));
  mutex.Unlock();
  EXPECT_FALSE(mutex.IsHeldByCurrentThread());
  EXPECT_TRUE(TakenByAnotherThread(mutex));
}

TEST(Mutex, TimedLockFailsWhileAnotherThreadHoldsIt) {
  TMutex mutex;
  THolder holder(mutex);
  EXPECT_FALSE(mutex.Lock(0));
  EXPECT_FALSE(mutex.Lock(1));
  // The count is the caller's own: 0 here, though the holder has a level.
  EXPECT_EQ(mutex.GetLockCount(), 0);
  EXPECT_FALSE(mutex.IsHeldByCurrentThread());
}

TEST(Mutex, UnlockByAThreadThatDoesNotHoldItIsRefused) {
  TLogCapture log;
  TMutex mutex;
  mutex.Unlock();  // never taken
  {
    THolder holder(mutex);
    mutex.Unlock();
    EXPECT_FALSE(mutex.Lock(0));  // the holder still has it
  }
  EXPECT_TRUE(mutex.Lock(0));
  mutex.Unlock();
  const std::string refusal = "TMutex::Unlock refused: the calling thread does not hold the lock";
  DebugLog("end");  // the second refusal is counted as a repeat of the first
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{refusal, "(repeated 1 times)", "end"}));
}

TEST(MutexLock, ReleasesAtScopeEndOrEarlyAndOnlyWhatItTook) {
  TMutex mutex;
  {
    TMutexLock lock(mutex);
    EXPECT_TRUE(lock.IsLocked());
    EXPECT_EQ(mutex.GetLockCount(), 1);
  }
  EXPECT_EQ(mutex.GetLockCount(), 0);

  ASSERT_TRUE(mutex.Lock());
  {
    TMutexLock lock(mutex);
    // The count goes from 2 to 1 here, and the guard's destructor must not take it to 0.
    lock.Unlock();
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_EQ(mutex.GetLockCount(), 1);
  }
  EXPECT_EQ(mutex.GetLockCount(), 1);
  mutex.Unlock();

  THolder holder(mutex);
  // Destroyed before holder, while the lock is still taken elsewhere, so its destructor has
  // nothing to release.
  TMutexLock failed(mutex, 0);
  EXPECT_FALSE(failed.IsLocked());
}

TEST(MutexReleaser, ReleasesEveryLevelForAnotherThreadAndTakesThemBack) {
  TMutex mutex;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(mutex.Lock());

  std::atomic<bool> workerWasBlocked{false};
  bool workerGotIt = false;
  TQmSemaphore workerWaiting;
  std::thread worker;
  {
    worker = std::thread([&] {
      workerWasBlocked = !mutex.Lock(0);
      workerWaiting.Release();
      workerGotIt = mutex.Lock();
      EXPECT_EQ(mutex.GetLockCount(), 1);
      mutex.Unlock();
    });
    // The worker's first try must be over before the releaser frees the lock, or Lock(0) could
    // succeed.
    workerWaiting.Acquire();
    TMutexReleaser releaser(mutex);
    EXPECT_EQ(releaser.GetReleasedCount(), 3);
    EXPECT_FALSE(mutex.IsHeldByCurrentThread());
    worker.join();  // the worker can only finish while the lock is released
  }
  EXPECT_TRUE(workerWasBlocked);
  EXPECT_TRUE(workerGotIt);
  EXPECT_EQ(mutex.GetLockCount(), 3);
  EXPECT_FALSE(TakenByAnotherThread(mutex));
  for (int i = 0; i < 3; ++i) mutex.Unlock();
  EXPECT_TRUE(TakenByAnotherThread(mutex));
}

TEST(MutexReleaser, DoesNothingOnAThreadThatDoesNotHoldTheLock) {
  TMutex mutex;
  {
    TMutexReleaser releaser(mutex);
    EXPECT_EQ(releaser.GetReleasedCount(), 0);
  }
  EXPECT_EQ(mutex.GetLockCount(), 0);
  EXPECT_TRUE(TakenByAnotherThread(mutex));

  // The holder is a thread with the same small thread index as this one (0):
  // the releaser must still see that this thread is not the owner.
  ASSERT_TRUE(mutex.Lock());
  mutex.Unlock();
  THolder holder(mutex);
  {
    TMutexReleaser releaser(mutex);
    EXPECT_EQ(releaser.GetReleasedCount(), 0);
    // Tried inside the scope and again after it: neither the releaser's constructor nor its
    // destructor may disturb the holder's level.
    EXPECT_FALSE(mutex.Lock(0));
  }
  EXPECT_FALSE(mutex.Lock(0));
}

}  // namespace
}  // namespace TS50
