#include "core/app/task.h"

#include <algorithm>
#include <cstdint>

#include "core/app/clock.h"
#include "sys/os/clock.h"

namespace TS50 {

namespace {

// A task this late drops its missed periods instead of catching up.
constexpr int kMaxCatchUpMs = 1000;

template <class T>
void EraseValue(std::vector<T*>& items, const T* item) {
  items.erase(std::remove(items.begin(), items.end(), item), items.end());
}

}  // namespace

// ---- TAnimTask ----

TAnimTask::TAnimTask(std::shared_ptr<TClock> clock) : clock_(std::move(clock)) { wakeTime_ = Now(); }

TAnimTask::~TAnimTask() = default;

int TAnimTask::Now() const { return clock_ ? clock_->GetTime() : GetPlatformTime(); }

bool TAnimTask::IsReady(int pass) {
  if (pass == kDrawPass) return false;
  return wakeTime_ != kUnscheduled && TimeDiff(Now(), wakeTime_) >= 0;
}

bool TAnimTask::Run() {
  const int now = Now();
  if (TimeDiff(now, wakeTime_) > kMaxCatchUpMs) wakeTime_ = Now();
  bool result;
  do {
    wakeTime_ = TimeAdd(periodFromNow_ ? now : wakeTime_, period_);
    result = Animate();
    // Compared unsigned, so an Animate that unschedules the task (-1) ends the
    // repetition; a period that is not positive would never catch up.
  } while (result && catchUp_ && period_ > 0 &&
           static_cast<uint32_t>(wakeTime_) < static_cast<uint32_t>(now));
  return result;
}

void TAnimTask::Schedule(int ms, int mode) {
  period_ = ms;
  periodFromNow_ = catchUp_ = false;
  switch (mode) {
    case kOnce: period_ = 0; break;
    case kFromNow: periodFromNow_ = true; break;
    case kCatchUp: catchUp_ = true; break;
    default: break;
  }
  if (!periodFromNow_ && IsScheduled()) {
    wakeTime_ = TimeAdd(wakeTime_, ms);
  } else {
    wakeTime_ = TimeAdd(Now(), ms);
  }
}

int TAnimTask::GetLateness() const {
  return IsScheduled() ? TimeDiff(Now(), wakeTime_) : kUnscheduled;
}

void TAnimTask::SetClock(std::shared_ptr<TClock> clock) {
  const int lateness = GetLateness();
  clock_ = std::move(clock);
  if (lateness == kUnscheduled) return;
  // Keep the lateness on the new time base (0: due at once), never landing
  // on the value that means unscheduled.
  wakeTime_ = TimeDiff(Now(), lateness);
  if (wakeTime_ == kUnscheduled) wakeTime_ = kUnscheduled - 1;
}

// ---- TTaskList ----

TTaskList::~TTaskList() { Clear(); }

void TTaskList::Add(TTask* task) { tasks_.push_back(task); }

bool TTaskList::Contains(const TTask* task) const {
  return std::find(tasks_.begin(), tasks_.end(), task) != tasks_.end();
}

bool TTaskList::IsPendingRemoval(const TTask* task) const {
  return std::find(pendingRemovals_.begin(), pendingRemovals_.end(), task) != pendingRemovals_.end();
}

bool TTaskList::Remove(TTask* task) {
  const auto position = std::find(tasks_.begin(), tasks_.end(), task);
  if (position == tasks_.end()) return false;
  if (running_) {
    if (!IsPendingRemoval(task)) pendingRemovals_.push_back(task);
  } else {
    tasks_.erase(position);
  }
  return true;
}

void TTaskList::DeleteAt(std::list<TTask*>::iterator position) {
  TTask* task = *position;
  tasks_.erase(position);
  // No deferred entry may outlive the task: a later task at the same address
  // would be unlinked or deleted in its place.
  EraseValue(toDelete_, task);
  EraseValue(pendingRemovals_, task);
  delete task;
}

void TTaskList::Run(int pass) {
  if (running_) return;
  running_ = true;
  for (auto position = tasks_.begin(); position != tasks_.end();) {
    TTask* task = *position;
    if (IsPendingRemoval(task) || !task->IsReady(pass) || task->Run()) {
      // Taken after the run, so that a task appended by this one is reached.
      ++position;
      continue;
    }
    const auto next = std::next(position);
    DeleteAt(position);
    position = next;
  }
  running_ = false;
  std::vector<TTask*> removals;
  removals.swap(pendingRemovals_);
  for (TTask* task : removals) Remove(task);
  std::vector<TTask*> deletions;
  deletions.swap(toDelete_);
  for (TTask* task : deletions) delete task;
}

void TTaskList::Clear() {
  if (running_) {
    for (TTask* task : tasks_) {
      if (!IsPendingRemoval(task)) pendingRemovals_.push_back(task);
      if (std::find(toDelete_.begin(), toDelete_.end(), task) == toDelete_.end()) {
        toDelete_.push_back(task);
      }
    }
    return;
  }
  std::vector<TTask*> deletions(tasks_.begin(), tasks_.end());
  for (TTask* task : toDelete_) {
    if (std::find(deletions.begin(), deletions.end(), task) == deletions.end()) deletions.push_back(task);
  }
  tasks_.clear();
  pendingRemovals_.clear();
  toDelete_.clear();
  for (TTask* task : deletions) delete task;
}

}  // namespace TS50
