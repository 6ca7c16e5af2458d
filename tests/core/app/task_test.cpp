/*
 * Checks how a task list runs, removes and deletes its tasks, and how timed tasks work out when
 * they are next due. Probe tasks write each run and each destruction into a shared trace, so a
 * single comparison covers order, skipping and the moment of deletion. The timed probes note the
 * wake time they see inside Animate instead. Time comes from a manual clock that starts at 10000
 * and moves only when a test sets or advances it, which makes the expected wake times exact.
 */
#include "core/app/task.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/app/clock.h"
#include "sys/os/clock.h"

namespace TS50 {
namespace {

// A task whose work is a lambda; it records its runs and its destruction.
class TProbeTask : public TTask {
 public:
  // Without a work function the task returns true from Run and so stays in its list.
  TProbeTask(std::vector<std::string>* trace, std::string name, std::function<bool()> work = nullptr)
      : trace_(trace), name_(std::move(name)), work_(std::move(work)) {}
  ~TProbeTask() override { trace_->push_back("~" + name_); }
  bool Run() override {
    // The name is recorded before the work runs, so entries made by the work itself follow it, as
    // "cleared" follows "clearer".
    trace_->push_back(name_);
    return work_ ? work_() : true;
  }

 private:
  std::vector<std::string>* trace_;
  std::string name_;
  std::function<bool()> work_;
};

class TProbeAnimTask : public TAnimTask {
 public:
  explicit TProbeAnimTask(std::function<bool(TProbeAnimTask&)> animate = nullptr,
                          std::shared_ptr<TClock> clock = nullptr)
      : TAnimTask(std::move(clock)), animate_(std::move(animate)) {}
  bool Animate() override {
    // This is the wake time after Run has already moved it on: a repeating task due at 10010 with
    // period 10 records 10020.
    wakeTimesSeen.push_back(GetWakeTime());
    return animate_ ? animate_(*this) : true;
  }
  std::vector<int> wakeTimesSeen;

 private:
  std::function<bool(TProbeAnimTask&)> animate_;
};

class TaskListTest : public ::testing::Test {
 protected:
  TManualClockScope clock_{10000};
  // The trace belongs to the fixture so that it outlives the lists in the test bodies, whose
  // destructors still write to it through the tasks.
  std::vector<std::string> trace_;
};

TEST_F(TaskListTest, RunsInOrderAndDeletesFinishedTasks) {
  TTaskList list;
  list.Add(new TProbeTask(&trace_, "a"));
  // Returning false gets a task deleted on the spot, not at the end of the pass, so "~b" comes
  // before "c".
  list.Add(new TProbeTask(&trace_, "b", [] { return false; }));
  list.Add(new TProbeTask(&trace_, "c"));
  list.Run(TTask::kUpdatePass);
  EXPECT_EQ(trace_, (std::vector<std::string>{"a", "b", "~b", "c"}));
  EXPECT_EQ(list.GetCount(), 2);
  trace_.clear();
  list.Run(TTask::kDrawPass);
  EXPECT_EQ(trace_, (std::vector<std::string>{"a", "c"}));
}

TEST_F(TaskListTest, TaskAddedDuringAPassIsReachedInThatPass) {
  TTaskList list;
  list.Add(new TProbeTask(&trace_, "a", [&] {
    // Each run of "a" would add one more task, so the test makes a single pass.
    list.Add(new TProbeTask(&trace_, "late"));
    return true;
  }));
  list.Run(TTask::kUpdatePass);
  EXPECT_EQ(trace_, (std::vector<std::string>{"a", "late"}));
}

TEST_F(TaskListTest, SelfRemovalIsDeferredAndDoesNotDelete) {
  TTaskList list;
  // The lambda captures this pointer by reference and reads it only when run, by which time it has
  // been assigned.
  TProbeTask* self = nullptr;
  self = new TProbeTask(&trace_, "self", [&] {
    EXPECT_TRUE(list.Remove(self));
    EXPECT_TRUE(list.Contains(self));  // unlinked only after the pass
    return true;
  });
  list.Add(self);
  list.Add(new TProbeTask(&trace_, "other"));
  list.Run(TTask::kUpdatePass);
  EXPECT_FALSE(list.Contains(self));
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(trace_, (std::vector<std::string>{"self", "other"}));
  // The task is already unlinked, so a second Remove reports false, and the test owns the object
  // and must delete it.
  EXPECT_FALSE(list.Remove(self));
  delete self;
}

TEST_F(TaskListTest, RemovedTaskIsSkippedForTheRestOfThePass) {
  TTaskList list;
  TProbeTask* victim = new TProbeTask(&trace_, "victim");
  // The result of Remove doubles as the result of Run: true keeps the remover in the list.
  list.Add(new TProbeTask(&trace_, "remover", [&] { return list.Remove(victim); }));
  list.Add(victim);
  list.Run(TTask::kUpdatePass);
  EXPECT_EQ(trace_, (std::vector<std::string>{"remover"}));
  // Deleting is possible only after the pass, because until then the list may still hold the
  // pointer.
  delete victim;
}

TEST_F(TaskListTest, ClearInsideRunDeletesEverythingAfterThePass) {
  TTaskList list;
  list.Add(new TProbeTask(&trace_, "first"));
  list.Add(new TProbeTask(&trace_, "clearer", [&] {
    // The lambda goes on using its captures after Clear, so the running task must stay alive until
    // the pass is over.
    list.Clear();
    trace_.push_back("cleared");
    return true;
  }));
  list.Add(new TProbeTask(&trace_, "skipped"));
  list.Run(TTask::kUpdatePass);
  EXPECT_EQ(trace_, (std::vector<std::string>{"first", "clearer", "cleared", "~first", "~clearer",
                                              "~skipped"}));
  EXPECT_TRUE(list.IsEmpty());
}

// Keeps the memory of the last deleted task for the next one, so that a new
// task lands at the address of a task deleted just before.
class TRecycledTask : public TProbeTask {
 public:
  using TProbeTask::TProbeTask;
  static void* operator new(std::size_t size) {
    // The spare block is reused without looking at the size, which holds as long as no larger
    // class derives from this one.
    if (spare_ != nullptr) return std::exchange(spare_, nullptr);
    return ::operator new(size);
  }
  static void operator delete(void* block) {
    if (spare_ == nullptr) {
      spare_ = block;
    } else {
      ::operator delete(block);
    }
  }
  static void ReleaseSpare() { ::operator delete(std::exchange(spare_, nullptr)); }

 private:
  // Holds at most one block; a second one deleted while it is occupied goes back to the global
  // heap.
  static inline void* spare_ = nullptr;
};

// A task that removes itself (or clears the list) and then reports itself
// finished is deleted at once; no deferred entry may stay behind for a new
// task made at the same address.
TEST_F(TaskListTest, TaskDeletedDuringAPassLeavesNoDeferredEntries) {
  {
    TTaskList list;
    TTask* self = nullptr;
    TTask* reborn = nullptr;
    // Remove leaves a deferred entry, and false then deletes the object while the pass is still
    // running. "maker" next allocates "reborn" in the same block, so a leftover entry would unlink
    // the new task at the end of the pass.
    self = new TRecycledTask(&trace_, "self", [&] {
      list.Remove(self);
      return false;
    });
    list.Add(self);
    list.Add(new TProbeTask(&trace_, "maker", [&] {
      if (reborn == nullptr) {
        reborn = new TRecycledTask(&trace_, "reborn");
        list.Add(reborn);
      }
      return true;
    }));
    list.Run(TTask::kUpdatePass);
    // Only the addresses are compared. Without reuse the checks below would prove nothing, hence
    // the fatal assertion.
    ASSERT_EQ(reborn, self);  // the fixture did reuse the address
    EXPECT_EQ(trace_, (std::vector<std::string>{"self", "~self", "maker", "reborn"}));
    EXPECT_TRUE(list.Contains(reborn));
    trace_.clear();
    list.Run(TTask::kUpdatePass);
    EXPECT_EQ(trace_, (std::vector<std::string>{"maker", "reborn"}));
  }
  // The list above has just recorded the destruction of its remaining tasks, which must not leak
  // into the next comparison.
  trace_.clear();
  {
    TTaskList list;
    list.Add(new TRecycledTask(&trace_, "finisher", [&] {
      list.Clear();
      return false;
    }));
    list.Add(new TProbeTask(&trace_, "other"));
    list.Run(TTask::kUpdatePass);
    EXPECT_EQ(trace_, (std::vector<std::string>{"finisher", "~finisher", "~other"}));
    EXPECT_TRUE(list.IsEmpty());
  }
  // Comes after both scopes, because a list that deletes a recycled task on its way out fills the
  // spare again.
  TRecycledTask::ReleaseSpare();
}

TEST_F(TaskListTest, DestructionDeletesEveryTask) {
  {
    TTaskList list;
    list.Add(new TProbeTask(&trace_, "a"));
    list.Add(new TProbeTask(&trace_, "b"));
  }
  EXPECT_EQ(trace_, (std::vector<std::string>{"~a", "~b"}));
}

class AnimTaskTest : public ::testing::Test {
 protected:
  TManualClockScope clock_{10000};
};

TEST_F(AnimTaskTest, NewTaskIsDueAtOnceAndNeverInTheDrawPass) {
  TProbeAnimTask task;
  EXPECT_EQ(task.GetWakeTime(), 10000);
  EXPECT_TRUE(task.IsReady(TTask::kUpdatePass));
  EXPECT_FALSE(task.IsReady(TTask::kDrawPass));
  task.Unschedule();
  EXPECT_FALSE(task.IsReady(TTask::kUpdatePass));
  EXPECT_EQ(task.GetLateness(), -1);
}

TEST_F(AnimTaskTest, ScheduleModes) {
  struct TCase {
    int mode;
    int expectedPeriod;
    int wakeAfterRunAt10040;  // Run at 10040 with wake time 10016
  };
  // All three are due at 10016 and run at 10040. kOnce leaves the wake time alone, kFromNow gives
  // 10040 + 16 = 10056, and kFromWakeTime gives 10016 + 16 = 10032, which is already past but is
  // not made up for in the same Run.
  const TCase cases[] = {
      {TAnimTask::kOnce, 0, 10016},
      {TAnimTask::kFromNow, 16, 10056},
      {TAnimTask::kFromWakeTime, 16, 10032},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mode);
    // The clock goes back before the task is made, since a new task takes the current time as its
    // wake time.
    clock_.Set(10000);
    TProbeAnimTask task;
    task.Schedule(16, c.mode);
    EXPECT_EQ(task.GetPeriod(), c.expectedPeriod);
    EXPECT_EQ(task.GetWakeTime(), 10016);
    EXPECT_FALSE(task.IsReady(TTask::kUpdatePass));
    clock_.Set(10040);
    ASSERT_TRUE(task.IsReady(TTask::kUpdatePass));
    task.Run();
    EXPECT_EQ(task.GetWakeTime(), c.wakeAfterRunAt10040);
    EXPECT_EQ(task.wakeTimesSeen.size(), 1u);
  }
}

TEST_F(AnimTaskTest, ScheduleOfAnUnscheduledTaskCountsFromNow) {
  TProbeAnimTask task;
  task.Unschedule();
  clock_.Advance(50);
  // There is no wake time to count from, so even this mode starts at the current time: 10050 + 20
  // = 10070.
  task.Schedule(20, TAnimTask::kFromWakeTime);
  EXPECT_EQ(task.GetWakeTime(), 10070);
}

TEST_F(AnimTaskTest, SlowAnimateWithPeriodFromNowRunsEveryPass) {
  TProbeAnimTask task([this](TProbeAnimTask&) {
    clock_.Advance(40);  // the work takes 40 ms
    return true;
  });
  task.Schedule(16, TAnimTask::kFromNow);
  clock_.Advance(16);
  for (int pass = 0; pass < 3; ++pass) {
    const int runAt = GetMonotonicMs();
    ASSERT_TRUE(task.IsReady(TTask::kUpdatePass));
    task.Run();
    // The period counts from the start of the run, not from its end: a run at 10016 sets 10032,
    // the work moves the clock to 10056, and the task is due again at once.
    EXPECT_EQ(task.GetWakeTime(), runAt + 16);
  }
}

TEST_F(AnimTaskTest, CatchUpRepeatsMissedPeriods) {
  TProbeAnimTask task;
  task.Schedule(10, TAnimTask::kCatchUp);  // due at 10010
  clock_.Set(10010 + 35);
  // At 10045 the periods due at 10010, 10020, 10030 and 10040 are run; the wake time then stands
  // at 10050, in the future, which ends the repetition.
  task.Run();
  EXPECT_EQ(task.wakeTimesSeen, (std::vector<int>{10020, 10030, 10040, 10050}));
}

TEST_F(AnimTaskTest, TaskFiveSecondsLateRunsOnceAndIsDueAPeriodLater) {
  for (int mode : {TAnimTask::kFromNow, TAnimTask::kFromWakeTime, TAnimTask::kCatchUp}) {
    SCOPED_TRACE(mode);
    clock_.Set(10000);
    TProbeAnimTask task;
    task.Schedule(10, mode);
    // The task was due at 10010 and is now 5000 ms late. The backlog is dropped in every mode:
    // catching up would take hundreds of runs, and counting from the old wake time would give
    // 10020.
    clock_.Set(15010);
    task.Run();
    EXPECT_EQ(task.wakeTimesSeen.size(), 1u);
    EXPECT_EQ(task.GetWakeTime(), 15020);
  }
}

// Period 0 with catch-up and an Animate that keeps returning true must not
// repeat forever; an Animate that unschedules ends the repetition as well.
TEST_F(AnimTaskTest, CatchUpEndsForPeriodZeroAndForUnscheduling) {
  TProbeAnimTask zero;
  zero.Schedule(0, TAnimTask::kCatchUp);
  clock_.Advance(500);
  EXPECT_TRUE(zero.Run());
  EXPECT_EQ(zero.wakeTimesSeen.size(), 1u);

  TProbeAnimTask unscheduling([](TProbeAnimTask& self) {
    self.Unschedule();
    return true;
  });
  unscheduling.Schedule(10, TAnimTask::kCatchUp);
  clock_.Advance(500);
  EXPECT_TRUE(unscheduling.Run());
  EXPECT_EQ(unscheduling.wakeTimesSeen.size(), 1u);
  EXPECT_FALSE(unscheduling.IsScheduled());
}

TEST_F(AnimTaskTest, FalseFromAnimateRemovesTheTaskFromItsList) {
  TTaskList list;
  int runs = 0;
  // True on the first run, false on the second. The clock stands still, and the unscheduled repeat
  // leaves the wake time at 10000, so the task is due in both passes.
  list.Add(new TProbeAnimTask([&](TProbeAnimTask&) { return ++runs < 2; }));
  list.Run(TTask::kUpdatePass);
  list.Run(TTask::kUpdatePass);
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(list.IsEmpty());
}

TEST_F(AnimTaskTest, TaskOnAClockFollowsThatClock) {
  auto clock = TClock::Create();
  TProbeAnimTask task(nullptr, nullptr);
  task.SetClock(clock);  // due at once on the new clock
  EXPECT_EQ(task.GetWakeTime(), 0);
  task.Schedule(100, TAnimTask::kFromWakeTime);
  clock->Start();
  clock_.Advance(150);
  clock->Pause();
  clock_.Advance(1000);  // paused time does not count
  EXPECT_EQ(clock->GetTime(), 150);
  EXPECT_TRUE(task.IsReady(TTask::kUpdatePass));
  EXPECT_EQ(task.GetLateness(), 50);
  // Switching back to the platform timer keeps the lateness.
  task.SetClock(nullptr);
  // The platform timer now reads 10000 + 150 + 1000 = 11150, so keeping 50 ms of lateness means a
  // wake time of 11100.
  EXPECT_EQ(task.GetLateness(), 50);
  task.Unschedule();
  task.SetClock(clock);
  EXPECT_EQ(task.GetLateness(), -1);
}

}  // namespace
}  // namespace TS50
