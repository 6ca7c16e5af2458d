#include "sys/os/bounded_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <thread>
#include <vector>

namespace TS50 {
namespace {

using namespace std::chrono_literals;

// Takers that give up while the lock is held leave no trace: the next in line gets it when it is given
// back, and it is free once all are done, however each gave up (its deadline, or a holder that stayed).
TEST(FairTimedMutex, TakersThatGiveUpAreSkippedAndTheLockComesFree) {
  TFairTimedMutex mutex;
  mutex.lock();
  EXPECT_FALSE(mutex.try_lock());
  EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.try_lock_for(1ms); }).get());
  EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.try_lock_unless_stuck(1ms); }).get());
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    mutex.lock();
    taken.store(true);
    mutex.unlock();
  });
  const auto now = TFairTimedMutex::TClock::now();
  EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.try_lock_until(now); }).get());
  mutex.unlock();
  waiter.join();
  EXPECT_TRUE(taken.load());
  ASSERT_TRUE(mutex.try_lock());
  mutex.unlock();
}

// Many threads taking the lock every way, with bounds as short as the holds, so that waits end just as the
// lock is given back or handed on: it is never held by two, every taker that says it has it does, and it
// is free once they have all ended.
TEST(FairTimedMutex, TimeoutsRacingHandOversNeverLeaveItHeldByTwoOrNone) {
  constexpr int kThreads = 8;
  constexpr int kTakesEach = 3000;
  TFairTimedMutex mutex;
  std::atomic<int> holders{0};
  std::atomic<int> heldByTwo{0};
  std::atomic<int> taken{0};
  std::atomic<int> givenUp{0};
  std::vector<std::thread> threads;
  for (int thread = 0; thread < kThreads; ++thread) {
    threads.emplace_back([&, thread] {
      std::minstd_rand random(static_cast<unsigned>(thread) + 1);
      const auto micros = [&random](int most) { return std::chrono::microseconds(random() % (most + 1)); };
      for (int take = 0; take < kTakesEach; ++take) {
        bool got = false;
        switch (random() % 5) {
          case 0: mutex.lock(); got = true; break;
          case 1: got = mutex.try_lock(); break;
          case 2: got = mutex.try_lock_for(micros(300)); break;
          case 3: got = mutex.try_lock_until(TFairTimedMutex::TClock::now() + micros(100)); break;
          default: got = mutex.try_lock_unless_stuck(micros(200)); break;
        }
        if (!got) {
          givenUp.fetch_add(1);
          continue;
        }
        taken.fetch_add(1);
        if (holders.fetch_add(1) != 0) heldByTwo.fetch_add(1);
        const auto until = std::chrono::steady_clock::now() + micros(100);
        if (random() % 2 == 0) {
          std::this_thread::sleep_until(until);
        } else {
          while (std::chrono::steady_clock::now() < until) {
          }
        }
        holders.fetch_sub(1);
        mutex.unlock();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(heldByTwo.load(), 0);
  ASSERT_TRUE(mutex.try_lock()) << "held by no thread, yet not free";
  mutex.unlock();
  RecordProperty("taken", taken.load());
  RecordProperty("given up", givenUp.load());
}

}  // namespace
}  // namespace TS50
