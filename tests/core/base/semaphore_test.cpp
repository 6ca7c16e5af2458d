#include "core/base/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace TS50 {
namespace {

TEST(Semaphore, KeepsEveryReleaseMadeBeforeTheWaits) {
  TQmSemaphore semaphore;
  for (int i = 0; i < 100; ++i) semaphore.Release();
  int taken = 0;
  std::thread([&] {
    for (int i = 0; i < 100; ++i) {
      semaphore.Acquire();
      ++taken;
    }
  }).join();
  EXPECT_EQ(taken, 100);
}

TEST(Semaphore, HandsWorkBackAndForthBetweenTwoThreads) {
  TQmSemaphore toWorker, toMain;
  std::vector<int> trace;
  std::thread worker([&] {
    for (int round = 0; round < 100; ++round) {
      toWorker.Acquire();
      trace.push_back(2 * round + 1);
      toMain.Release();
    }
  });
  for (int round = 0; round < 100; ++round) {
    trace.push_back(2 * round);
    toWorker.Release();
    toMain.Acquire();
  }
  worker.join();
  ASSERT_EQ(trace.size(), 200u);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(trace[i], i);
}

TEST(Semaphore, AWaiterBlocksUntilTheRelease) {
  TQmSemaphore semaphore, waiterStarted;
  std::atomic<bool> released{false};
  bool sawRelease = false;
  std::thread waiter([&] {
    waiterStarted.Release();
    semaphore.Acquire();
    sawRelease = released.load();
  });
  waiterStarted.Acquire();
  released = true;
  semaphore.Release();
  waiter.join();
  EXPECT_TRUE(sawRelease);
}

}  // namespace
}  // namespace TS50
