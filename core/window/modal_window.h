// A modal layer: the root of one tree on the window manager's modal stack, with the task list in which
// its windows' animations run, a clock that pauses while another modal lies over it, the windows that
// want to hear when the pointer leaves them, the opaque windows that cover it and the window that takes
// the focus in its place.
#pragma once

#include <memory>
#include <set>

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
  // The focus moves on to the default-focus window, when there is one.
  void OnFocus(TWindow* previous) override;

  // The window that gets the focus whenever the modal itself would; not owned. When the modal has the
  // focus, it moves to the new window at once.
  void SetDefaultFocus(TWindow* window);
  TWindow* GetDefaultFocus() const { return defaultFocus_; }

  // The modal's task list: its windows' animations and the other tasks of the layer.
  void AddTask(TTask* task) { tasks_.Add(task); }
  // One update (0) or draw (1) pass.
  void RunTasks(int pass) { tasks_.Run(pass); }
  // Deletes every task.
  void ClearTasks() { tasks_.Clear(); }
  const TTaskList& GetTasks() const { return tasks_; }
  const std::shared_ptr<TClock>& GetClock() const { return clock_; }

  // The window's own switch stays callable beside the list's entry point.
  using TWindow::TrackMouseLeave;
  // Mouse-leave tracking, in the order windows asked; a window is listed once.
  void TrackMouseLeave(TWindow* window);
  // Sets the changed mark when the window was listed.
  void UntrackMouseLeave(TWindow* window);
  bool IsTrackingMouseLeave(TWindow* window) const;
  const TQmLinkList<TWindow*>& GetMouseLeaveList() const { return mouseLeaveList_; }
  // Read and cleared by the manager's walks over the list.
  bool TakeMouseLeaveListChanged();

  // Adds the window to the opaque-cover set or takes it out; the modal is opaque exactly while the set
  // is not empty.
  void UpdateOpaqueCover(TWindow* window, bool covers);
  bool IsCoveredBy(TWindow* window) const { return opaqueCover_.count(window) != 0; }

 private:
  TQmLinkList<TWindow*> mouseLeaveList_;
  bool mouseLeaveListChanged_ = false;
  TWindow* defaultFocus_ = nullptr;
  std::set<TWindow*> opaqueCover_;
  TTaskList tasks_;
  std::shared_ptr<TClock> clock_;
};

}  // namespace TS50
