#include "core/base/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
  // Each thread numbers its steps from one shared counter: taking turns, main draws the even numbers and
  // the worker the odd ones. An acquire that did not wait would let one thread draw twice in a row.
  std::atomic<int> step{0};
  std::vector<int> mainSteps, workerSteps;
  std::thread worker([&] {
    for (int round = 0; round < 100; ++round) {
      toWorker.Acquire();
      workerSteps.push_back(step++);
      toMain.Release();
    }
  });
  for (int round = 0; round < 100; ++round) {
    mainSteps.push_back(step++);
    toWorker.Release();
    toMain.Acquire();
  }
  worker.join();
  ASSERT_EQ(mainSteps.size(), 100u);
  ASSERT_EQ(workerSteps.size(), 100u);
  for (int round = 0; round < 100; ++round) {
    ASSERT_EQ(mainSteps[round], 2 * round);
    ASSERT_EQ(workerSteps[round], 2 * round + 1);
  }
}

TEST(Semaphore, AWaiterBlocksUntilTheRelease) {
  TQmSemaphore semaphore, waiterStarted;
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    waiterStarted.Release();
    semaphore.Acquire();
    acquired = true;
  });
  waiterStarted.Acquire();
  // Time for an acquire that does not wait to get through; a waiting one is still waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(acquired);
  semaphore.Release();
  waiter.join();
  EXPECT_TRUE(acquired);
}

}  // namespace
}  // namespace TS50
