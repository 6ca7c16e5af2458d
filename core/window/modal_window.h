// A modal layer: the root of one tree on the window manager's modal stack, with the task list in which
// its windows' animations run, a clock that pauses while another modal lies over it, the windows that
// want to hear when the pointer leaves them, the opaque windows that cover it, the window that takes
// the focus in its place and its hot keys. It gives Enter and Escape to the dialog's default and cancel
// buttons and closes itself on a kCloseWindow message.
#pragma once

#include <map>
#include <memory>
#include <set>

#include "core/app/task.h"
#include "core/window/window.h"
#include "core/window/window_spider.h"

namespace TS50 {

class TButton;
class TClock;

// A hot-key text in the form hot keys are stored and looked up: lower case; "@" first (any modifiers)
// or the modifier words written anywhere, as "shift-", "ctrl-" (also written "control-") and "alt-" in
// that order; then the key, upper-cased when it is one character. Ctrl-Shift-s gives shift-ctrl-S,
// @Escape gives @escape.
TString NormalizeHotKey(const TString& text);

class TModalWindow : public TWindow {
 public:
  TS50_WINDOW_KIND(TModalWindow, TWindow)

  // Sets kWindowModal; the clock is created paused.
  TModalWindow();
  // Posts kModalClosed named with the modal's id (when there is a manager), for scripts waiting for
  // the dialog to close; then deletes its tasks.
  ~TModalWindow() override;

  // Starts the clock.
  bool OnAddedToParent() override;
  // Fits the modal to its children first.
  void PostChildrenInit(TWindowStyle& style) override;
  // kCloseWindow closes the modal its name names, and only that one; a name starting "http=" opens the rest
  // in the browser. Both are handled, the others are not.
  bool OnMessage(TMessage* message) override;
  // A press no window of the layer took gives the focus back to the default-focus window, while the
  // modal is on top.
  bool OnMouseDown(const TPoint& point) override;
  // Enter presses the shown default button's messages, Escape the cancel button's; without one, the
  // focus window (else the modal) gets a kDefaultAction message. Other characters are not handled.
  bool OnChar(TString character) override;
  // A hot key presses its button and swallows the character of the same key press.
  bool OnKeyDown(int8_t key, uint32_t modifiers) override;
  // The focus moves on to the default-focus window, when there is one.
  void OnFocus(TWindow* previous) override;

  // Stores key -> button name under the normalised key text; an empty name removes the key.
  virtual void SetHotKey(const TString& keyText, const TString& buttonName);
  const std::map<TString, TString>& GetHotKeys() const { return hotKeys_; }
  // Presses the button of that name in the modal's tree; a missing one, or a window that is not a
  // button, is logged.
  void PressHotKeyButton(const TString& buttonName);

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
  std::map<TString, TString> hotKeys_;
};

// Finds the shown and enabled default and cancel buttons of a tree, front to back and depth first; a
// later one wins. Once both are known, the rest of the level being walked is skipped. Modal layers
// stacked inside the tree are not searched.
class FindDefault : public TWindowSpider {
 public:
  bool Visit(TWindow* window) override;
  TButton* GetDefaultButton() const { return defaultButton_; }
  TButton* GetCancelButton() const { return cancelButton_; }

 private:
  TButton* defaultButton_ = nullptr;
  TButton* cancelButton_ = nullptr;
  TWindow* layer_ = nullptr;
};

}  // namespace TS50
