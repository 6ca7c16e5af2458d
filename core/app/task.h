#pragma once

#include <list>
#include <memory>
#include <vector>

namespace TS50 {

class TClock;

// Per-frame work: a task list runs each of its tasks once per update pass and
// once per draw pass.
class TTask {
 public:
  static constexpr int kUpdatePass = 0;
  static constexpr int kDrawPass = 1;

  virtual ~TTask() = default;
  // Whether the task runs in this pass; by default in both.
  virtual bool IsReady(int /*pass*/) { return true; }
  // The work; false means the task is finished: its list removes and deletes it.
  virtual bool Run() = 0;
};

// A task with a wake time and a period, measured on a TClock or, without
// one, on the platform timer. It runs in update passes only.
class TAnimTask : public TTask {
 public:
  static constexpr int kUnscheduled = -1;

  // Schedule modes.
  static constexpr int kOnce = 0;            // wait once, then ready on every pass
  static constexpr int kFromNow = 1;         // next wake time counted from the run
  static constexpr int kFromWakeTime = 2;    // next wake time counted from the last one
  static constexpr int kCatchUp = 3;         // like kFromWakeTime, repeating missed periods

  explicit TAnimTask(std::shared_ptr<TClock> clock = nullptr);
  ~TAnimTask() override;

  bool IsReady(int pass) override;
  // Animates once (or, catching up, once per missed period) and sets the next
  // wake time. A task more than a second late drops its missed periods.
  bool Run() override;
  // The task's work; its result is Run's.
  virtual bool Animate() = 0;

  // The time on the task's time base.
  int Now() const;
  void Schedule(int ms, int mode);
  void Unschedule() { wakeTime_ = kUnscheduled; }
  bool IsScheduled() const { return wakeTime_ != kUnscheduled; }
  // Now - wake time, or -1 when unscheduled.
  int GetLateness() const;
  // Moves the task to another time base; a task due now stays due now.
  void SetClock(std::shared_ptr<TClock> clock);
  const std::shared_ptr<TClock>& GetClock() const { return clock_; }

  int GetWakeTime() const { return wakeTime_; }
  int GetPeriod() const { return period_; }

 private:
  int wakeTime_;
  int period_ = 0;
  bool periodFromNow_ = false;
  bool catchUp_ = false;
  std::shared_ptr<TClock> clock_;
};

// An ordered list of tasks that owns them. Tasks may add tasks, remove tasks
// (themselves included) and clear the list while a pass runs: removals and
// deletions are then deferred to the end of the pass. Main thread only.
class TTaskList {
 public:
  TTaskList() = default;
  ~TTaskList();
  TTaskList(const TTaskList&) = delete;
  TTaskList& operator=(const TTaskList&) = delete;

  // Appends; a task added during a pass is reached later in the same pass.
  void Add(TTask* task);
  // Hands the task back to the caller (it is not deleted); false when it is
  // not in the list. During a pass it is skipped from now on and unlinked
  // when the pass ends.
  bool Remove(TTask* task);
  // Runs every ready task front to back; pass 0 updates, pass 1 draws. A pass
  // asked for while one is running does nothing.
  void Run(int pass);
  // Deletes every task (during a pass: at its end).
  void Clear();

  bool IsEmpty() const { return tasks_.empty(); }
  int GetCount() const { return static_cast<int>(tasks_.size()); }
  bool Contains(const TTask* task) const;

 private:
  bool IsPendingRemoval(const TTask* task) const;
  void DeleteAt(std::list<TTask*>::iterator position);

  bool running_ = false;
  std::list<TTask*> tasks_;
  std::vector<TTask*> pendingRemovals_;
  std::vector<TTask*> toDelete_;
};

}  // namespace TS50
