// A window's animation task: runs the window's OnAnimate whenever it is due. It lives in the task list
// of the window's modal, which owns it; the window and the task each forget the other when they go.
#pragma once

#include "core/app/task.h"

namespace TS50 {

class TWindow;

class TWindowAnim : public TAnimTask {
 public:
  // Without a clock; the window's GetAnimTask puts it on its modal's.
  explicit TWindowAnim(TWindow* window) : window_(window) {}
  // Clears the window's hold on the task.
  ~TWindowAnim() override;

  // The window's OnAnimate; false (the task ends) once the window is gone.
  bool Animate() override;

  TWindow* GetWindow() const { return window_; }
  // The window no longer animates; the task ends on its next run.
  void ForgetWindow() { window_ = nullptr; }

 private:
  TWindow* window_;
};

}  // namespace TS50
