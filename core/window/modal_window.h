// A modal layer: the root of one tree on the window manager's modal stack, with the task list in which
// its windows' animations run and a clock that pauses while another modal lies over it.
#pragma once

#include <memory>

#include "core/app/task.h"
#include "core/window/window.h"

namespace TS50 {

class TClock;

class TModalWindow : public TWindow {
 public:
  TS50_WINDOW_KIND(TModalWindow, TWindow)

  // Sets kWindowModal; the clock is created paused.
  TModalWindow();
  ~TModalWindow() override;

  // Starts the clock.
  bool OnAddedToParent() override;

  // The modal's task list: its windows' animations and the other tasks of the layer.
  void AddTask(TTask* task) { tasks_.Add(task); }
  // One update (0) or draw (1) pass.
  void RunTasks(int pass) { tasks_.Run(pass); }
  // Deletes every task.
  void ClearTasks() { tasks_.Clear(); }
  const std::shared_ptr<TClock>& GetClock() const { return clock_; }

 private:
  TTaskList tasks_;
  std::shared_ptr<TClock> clock_;
};

}  // namespace TS50
