// The window manager: the stack of modal layers with the root screen at its bottom, deferred window
// destruction, the binding to the window script, and the update and draw passes the game's callbacks
// run every frame. One instance, reached through the application shell. Main thread only.
//
// Input routing and focus, overlay windows and window messages join it with the window-system layers
// that bring them.
#pragma once

#include <deque>
#include <vector>

#include "core/window/window.h"

namespace TS50 {

class TModalWindow;
class TScreen;
class TWindowScript;

class TWindowManager {
 public:
  // Empty: no root, no modal, no script; the redraw flag set.
  TWindowManager();
  // Runs Shutdown.
  virtual ~TWindowManager();
  TWindowManager(const TWindowManager&) = delete;
  TWindowManager& operator=(const TWindowManager&) = delete;

  // The application shell's window manager; without a shell, the one installed for a run without one
  // (tests), else null.
  static TWindowManager* GetInstance();
  // Installs (or, with null, removes) the manager that GetInstance answers while there is no shell.
  static void SetStandaloneInstance(TWindowManager* manager);

  // Binds the window script: tells it the current top modal, defines the Lua function
  // "SetTopModalOnly" and hands the script to the main task list, which runs and owns it.
  void SetScript(TWindowScript* script);
  TWindowScript* GetWindowScript() const { return script_; }
  // Tells the script whether text windows look their labels up in the string table; the previous value.
  bool SetScriptStringsFlag(bool on);
  // A Lua constructor of that name creates windows of the class.
  void RegisterWindowType(const TString& name, TWindowClassId classId);

  // Draws only the top modal while set.
  void SetTopModalOnly(bool on) { topModalOnly_ = on; }
  // Asks for a redraw on the next frame (every frame is drawn in full, so nothing else reads it).
  void Invalidate() { needsRedraw_ = true; }
  bool NeedsRedraw() const { return needsRedraw_; }
  // While set, the window procedure gives no mouse-button or wheel events. Only a playing movie sets it,
  // and no movie host is built in.
  bool IsInputBlocked() const { return inputBlocked_; }

  // Modal stack. The top is the current modal; null when the stack is empty.
  TModalWindow* GetTopModal() const { return modalStack_.empty() ? nullptr : modalStack_.front(); }
  // Puts the window on top: it becomes a child of the previous top (added without init), whose clock
  // pauses; the script's parent stack is reset to it; it is told it was added; a modal of width 0 takes
  // the size of the modal below it.
  void PushModal(TModalWindow* window);
  // Takes the top modal off, queues it for destruction and deletes its tasks now.
  void PopModal();
  // Installs the root screen: pushes it as the first layer and sizes it to the renderer's viewport.
  bool SetRootWindow(TScreen* screen);
  TScreen* GetRootWindow() const { return root_; }

  // Queues a detached window for deletion at the end of the update (a second request is logged).
  void SafeDestroyWindow(TWindow* window);
  // Deletes the queued windows with their subtrees, marked dying first.
  void DestroyPendingWindows();
  // Called by every window's destructor: drops the window wherever the manager and the stack's modals
  // still hold it (root, modal stack, deletion queue, the script's parents, mouse-leave lists, opaque
  // covers).
  void OnWindowDestroyed(TWindow* window);
  // Every modal of the stack stops tracking the window for mouse-leave.
  void ForgetTracking(TWindow* window);

  // The update pass: the main task list, then the top modal's tasks, then the queued deletions. False
  // without an application shell.
  bool Update();
  // The draw pass: the task draw passes (while the device is usable), then the modal layers between
  // TRenderer::BeginDraw and EndDraw. False when nothing was drawn.
  bool Draw();
  // Pops every modal and deletes everything queued.
  void Shutdown();

 private:
  void DrawModalLayers(int pass);

  TScreen* root_ = nullptr;
  bool modalsChanged_ = false;
  std::deque<TModalWindow*> modalStack_;  // front: the top modal
  std::vector<TWindow*> pendingDestroy_;
  // The windows DestroyPendingWindows is deleting; one deleted with another's subtree is nulled.
  std::vector<TWindow*> destroying_;
  bool inputBlocked_ = false;
  bool topModalOnly_ = false;
  bool needsRedraw_ = true;
  TWindowScript* script_ = nullptr;
};

}  // namespace TS50
