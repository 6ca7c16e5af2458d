/*
 * Checks the life of a TThread: start, stop request, wait and restart, and the index and nice
 * value its body sees. Two small subclasses supply the bodies: one notes both values and returns,
 * the other waits on a semaphore until it is asked to stop. The tests wait for a body to have
 * started or ended before they look at what it wrote.
 */
#include "core/base/thread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/semaphore.h"
#include "core/base/thread_index.h"
#include "tests/support/log_capture.h"

namespace TS50 {
namespace {

// Records what the thread saw and ends at once.
class TRecordingThread : public TThread {
 public:
  // The wait has to happen here, while the members that Run writes still exist; in the base class
  // destructor it would come too late.
  ~TRecordingThread() override { StopAndWait(); }

  int index = -1;
  int nice = 0;

 protected:
  void Run(const std::atomic<bool>&) override {
    index = GetThreadIndex();
    // On Linux the nice value belongs to the single thread, so the thread's own id is asked for
    // and not the process id.
    nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  }
};

// Runs until asked to stop; its Stop also wakes the body, which waits on a semaphore.
class TWaitingThread : public TThread {
 public:
  // A virtual call made from here still reaches this class's Stop, which the body needs in order
  // to wake up.
  ~TWaitingThread() override { StopAndWait(); }

  void Stop() override {
    // The flag must be set before the release. The other way round, the body could wake, find no
    // request and wait again with nothing left to wake it.
    TThread::Stop();
    wakeUp.Release();
  }

  TQmSemaphore started;
  TQmSemaphore wakeUp;
  // Atomic because a test reads it while the body may still be running.
  std::atomic<int> runs{0};

 protected:
  void Run(const std::atomic<bool>& stopRequested) override {
    ++runs;
    // Comes after the count, so a test that has acquired started also sees this run counted.
    started.Release();
    while (!stopRequested.load()) wakeUp.Acquire();
  }
};

int MainThreadNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

TEST(ThreadIndex, MainIsZeroAndThreadsCountUpInStartOrder) {
  // Threads started by earlier tests have already used up indexes; after the reset the next one
  // gets 1.
  ResetThreadIndexes();
  EXPECT_EQ(GetThreadIndex(), 0);

  TRecordingThread first, second;
  ASSERT_TRUE(first.Start());
  first.StopAndWait();
  ASSERT_TRUE(second.Start());
  second.StopAndWait();
  EXPECT_EQ(first.index, 1);
  EXPECT_EQ(second.index, 2);

  // Starting the same object again is a new thread with a new index.
  ASSERT_TRUE(first.Start());
  first.StopAndWait();
  EXPECT_EQ(first.index, 3);

  int foreignIndex = -1;
  // A thread not started through TThread also reports 0, so 0 does not prove that the caller is
  // the main thread.
  std::thread([&] { foreignIndex = GetThreadIndex(); }).join();
  EXPECT_EQ(foreignIndex, 0);
  EXPECT_EQ(GetThreadIndex(), 0);
}

TEST(Thread, StopAndWaitOfAThreadNeverStartedIsHarmless) {
  TWaitingThread thread;
  thread.StopAndWait();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_FALSE(thread.IsStopRequested());
  EXPECT_EQ(thread.runs, 0);
}

TEST(Thread, StopAndWaitEndsTheBodyAndClearsTheFlagForARestart) {
  TWaitingThread thread;
  ASSERT_TRUE(thread.Start());
  thread.started.Acquire();
  EXPECT_TRUE(thread.IsRunning());

  thread.StopAndWait();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_FALSE(thread.IsStopRequested());

  // A permit may be left in wakeUp from the first stop. The body tests the flag after each
  // wake-up, so this costs it one extra turn at most.
  ASSERT_TRUE(thread.Start());
  thread.started.Acquire();
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_EQ(thread.runs, 2);
}

TEST(Thread, StartWhileRunningIsRefusedAndLeavesTheRunningThreadAlone) {
  // Declared before the thread and so destroyed after it, which keeps the log in place until the
  // thread has ended.
  TLogCapture log;
  TWaitingThread thread;
  ASSERT_TRUE(thread.Start());
  thread.started.Acquire();
  EXPECT_FALSE(thread.Start());
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_FALSE(thread.IsStopRequested());
  thread.StopAndWait();
  EXPECT_EQ(thread.runs, 1);
  EXPECT_EQ(log.Texts(),
            std::vector<std::string>{"TThread::Start refused: the thread is still running"});
}

TEST(Thread, AnExceptionLeavingTheBodyIsLoggedAndEndsOnlyThatThread) {
  class TThrowingThread : public TThread {
   public:
    ~TThrowingThread() override { StopAndWait(); }

   protected:
    // An exception that leaves a thread's top function uncaught ends the whole program, so it must
    // be caught before it gets that far.
    void Run(const std::atomic<bool>&) override { throw std::runtime_error("out of cheese"); }
  } thread;
  TLogCapture log;
  ASSERT_TRUE(thread.Start());
  thread.StopAndWait();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(log.Texts(), std::vector<std::string>{
                             "TThread: the thread body ended with an exception: out of cheese"});
}

TEST(Thread, StopAndWaitFromTheThreadItselfOnlyRequestsTheStop) {
  class TSelfStoppingThread : public TThread {
   public:
    ~TSelfStoppingThread() override { StopAndWait(); }
    bool sawStop = false;

   protected:
    void Run(const std::atomic<bool>& stopRequested) override {
      // A thread that waited for its own end would never return, so this call comes back with the
      // flag still set.
      StopAndWait();
      sawStop = stopRequested.load();
    }
  } thread;
  ASSERT_TRUE(thread.Start());
  thread.StopAndWait();
  EXPECT_TRUE(thread.sawStop);
}

TEST(Thread, PriorityBecomesANiceValueRelativeToTheStartingThread) {
  const int normal = MainThreadNice();
  struct TCase {
    int priority;
    // Nice values end at 19, so a starting value of 16 plus 5 is held there.
    int expectedNice;
  } const cases[] = {
      {TThread::kPriorityIdle, 19},
      {TThread::kPriorityBelowNormal, std::min(normal + 5, 19)},
      {0, normal},
      {2, normal},
  };
  for (const TCase& c : cases) {
    TRecordingThread thread;
    ASSERT_TRUE(thread.Start(c.priority));
    thread.StopAndWait();
    EXPECT_EQ(thread.nice, c.expectedNice) << "priority " << c.priority;
  }
  // The starting thread's own nice value must not move when it gives one to a new thread.
  EXPECT_EQ(MainThreadNice(), normal);
}

TEST(Thread, AboveNormalPriorityStillRunsWhenTheSystemRefusesIt) {
  TRecordingThread thread;
  ASSERT_TRUE(thread.Start(TThread::kPriorityAboveNormal));
  thread.StopAndWait();
  EXPECT_GT(thread.index, 0);
  // A lower nice value is a higher priority: if the system allows the change the value drops, and
  // if it refuses it stays equal.
  EXPECT_LE(thread.nice, MainThreadNice());
}

}  // namespace
}  // namespace TS50
