#include "sys/os/bounded_lock.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace TS50 {
namespace {

using namespace std::chrono_literals;

// Takers that give up while the lock is held leave no trace: a waiter gets it when it is given back, and
// it is free once all are done, however each gave up (its deadline, or a holder that stayed).
TEST(BoundedMutex, TakersThatGiveUpLeaveNoTraceAndTheLockComesFree) {
  TBoundedMutex mutex;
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
  const auto now = TBoundedMutex::TClock::now();
  EXPECT_FALSE(std::async(std::launch::async, [&] { return mutex.try_lock_until(now); }).get());
  mutex.unlock();
  waiter.join();
  EXPECT_TRUE(taken.load());
  ASSERT_TRUE(mutex.try_lock());
  mutex.unlock();
}

// The state letter of one of this process's threads in /proc ('R' running, 'S' asleep).
char ThreadState(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t nameEnd = line.rfind(')');
  return nameEnd != std::string::npos && nameEnd + 2 < line.size() ? line[nameEnd + 2] : '?';
}

int gHandlerRelease = -1;
std::atomic<bool> gInHandler{false};

// Keeps the thread it runs on from running on until a byte comes (read is safe in a signal handler).
void HoldThisThread(int) {
  gInHandler.store(true);
  char byte = 0;
  while (read(gHandlerRelease, &byte, 1) < 0) {
  }
}

// A waiter that the lock's giving back wakes, but that cannot run yet (on a busy machine, a thread waits for
// a core; here it is held in a signal handler), holds nothing meanwhile: a taker that comes then finds the
// lock free and takes it, rather than waiting on the waiter and giving up.
TEST(BoundedMutex, AWaiterThatCannotRunYetHoldsNothing) {
  int release[2];
  ASSERT_EQ(pipe(release), 0);
  gHandlerRelease = release[0];
  gInHandler.store(false);
  struct sigaction hold {};
  struct sigaction before {};
  hold.sa_handler = HoldThisThread;
  ASSERT_EQ(sigaction(SIGUSR1, &hold, &before), 0);
  TBoundedMutex mutex;
  mutex.lock();
  std::atomic<pid_t> waiterId{0};
  std::thread waiter([&] {
    waiterId.store(static_cast<pid_t>(syscall(SYS_gettid)));
    mutex.lock();
    mutex.unlock();
  });
  // Asleep, it waits inside lock(): nothing else puts it to sleep.
  while (waiterId.load() == 0 || ThreadState(waiterId.load()) != 'S') std::this_thread::yield();
  pthread_kill(waiter.native_handle(), SIGUSR1);
  while (!gInHandler.load()) std::this_thread::yield();
  mutex.unlock();
  const bool taken = mutex.try_lock_unless_stuck(std::chrono::milliseconds(1));
  if (taken) mutex.unlock();
  ASSERT_EQ(write(release[1], "x", 1), 1);
  waiter.join();
  sigaction(SIGUSR1, &before, nullptr);
  close(release[0]);
  close(release[1]);
  EXPECT_TRUE(taken) << "the lock waited for a waiter that could not run";
}

// A taker bounded by a stuck holder gives up only on a holder held up in a wait of its own: one that runs
// (or, on a busy machine, waits for a core) past the bound is waited for, however long it keeps the lock.
TEST(BoundedMutex, OnlyAHolderHeldUpInAWaitOfItsOwnIsStuck) {
  constexpr auto kStuck = 1ms;
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running ? "running" : "waiting");
    TBoundedMutex mutex;
    std::promise<void> taken;
    std::promise<void> answered;
    std::thread holder([&] {
      std::lock_guard<TBoundedMutex> guard(mutex);
      taken.set_value();
      if (running) {
        const auto until = std::chrono::steady_clock::now() + 50 * kStuck;
        while (std::chrono::steady_clock::now() < until) {
        }
      } else {
        answered.get_future().wait();
      }
    });
    taken.get_future().wait();
    const bool got = mutex.try_lock_unless_stuck(kStuck);
    if (!running) answered.set_value();
    holder.join();
    EXPECT_EQ(got, running);
    if (got) mutex.unlock();
  }
}

// Many threads taking the lock every way, with bounds as short as the holds, so that waits end just as the
// lock is given back and taken again: it is never held by two, every taker that says it has it does, and
// it is free once they have all ended.
TEST(BoundedMutex, TimeoutsRacingHandOversNeverLeaveItHeldByTwoOrNone) {
  constexpr int kThreads = 8;
  constexpr int kTakesEach = 3000;
  TBoundedMutex mutex;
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
          case 3: got = mutex.try_lock_until(TBoundedMutex::TClock::now() + micros(100)); break;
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
