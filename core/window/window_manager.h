// The window manager: the stack of modal layers with the root screen at its bottom, overlay windows,
// deferred window destruction, the message queue, the keyboard focus, the routing of input events, the
// binding to the window script, and the update and draw passes the game's callbacks run every frame.
// One instance, reached through the application shell. Main thread only.
//
// Every window pointer the manager or a stacked modal keeps is dropped by OnWindowDestroyed, which every
// window's destructor calls.
#pragma once

#include <deque>
#include <vector>

#include "core/window/window.h"

struct lua_State;

namespace TS50 {

class TLuaFunction;
class TMessage;
class TModalWindow;
class TScreen;
class TWindowScript;

// Told of every window being destroyed, from its destructor: the window's own parts are gone by then,
// so a listener only compares the pointer with those it keeps.
using TWindowDestroyedListener = void (*)(TWindow* window);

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

  // Binds the window script: tells it the current top modal, defines the Lua functions
  // "SetTopModalOnly" and "DoPopModal", registers the window type "XSellWindow" and hands the script to
  // the main task list, which runs and owns it.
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
  // While set, the window procedure gives no mouse-button or wheel events. A movie that takes the input
  // sets it while it plays.
  bool IsInputBlocked() const { return inputBlocked_; }
  void SetInputBlocked(bool blocked) { inputBlocked_ = blocked; }

  // Modal stack. The top is the current modal; null when the stack is empty.
  TModalWindow* GetTopModal() const { return modalStack_.empty() ? nullptr : modalStack_.front(); }
  // Puts the window on top: it becomes a child of the previous top (added without init), whose clock
  // pauses; the script's parent stack is reset to it; it is told it was added; a modal of width 0 takes
  // the size of the modal below it.
  void PushModal(TModalWindow* window);
  // Takes the top modal off, queues it for destruction and deletes its tasks now; the new top gets the
  // focus (its clock stays paused) and every window of the popped layer hears OnModalPopped.
  void PopModal();
  // Pops modals down to and including the one whose name or id (GetId) is `name`, found from the top
  // modal down the stack; nothing when none matches. The root screen never goes: naming it is refused
  // (logged with the calling script's place) and nothing is popped. Then the top modal's clock starts.
  void DoPopModal(const TString& name);
  // A close message's work: closes exactly the layer whose name or id is `name`. A layer under others
  // is taken out from between them (the one above it moves onto the one below, which stays covered and
  // paused). Nothing when none matches; the root screen is refused (logged). Then the top modal's
  // clock starts.
  void CloseModal(const TString& name);
  // Installs the root screen: pushes it as the first layer and sizes it to the renderer's viewport.
  bool SetRootWindow(TScreen* screen);
  TScreen* GetRootWindow() const { return root_; }

  // Overlay windows: drawn after every modal layer, offered pointer events before the top modal. The
  // newest is first. Adding answers the window's OnAddedToParent; removing does not destroy it and
  // answers false when it was not listed.
  bool AddOverlayWindow(TWindow* window);
  bool RemoveOverlayWindow(TWindow* window);
  const std::deque<TWindow*>& GetOverlays() const { return overlays_; }

  // Queues a detached window for deletion at the end of the update (a second request is logged); queued
  // messages aimed into it go to the focus instead. A stacked modal, or a window holding one, is refused
  // (logged): modal layers leave through PopModal.
  void SafeDestroyWindow(TWindow* window);
  // The window is a modal on the stack or holds one in its subtree.
  bool HoldsModalLayer(const TWindow* window) const;
  // The stacked modal that is the window or its nearest ancestor on the stack; null when the window is
  // in no layer (detached, or in a modal not pushed).
  TModalWindow* LayerHolding(const TWindow* window) const;
  // Called as the window is taken from its parent, still attached: a focus inside it goes to the layer
  // holding it, as a press there would give it, so that typing goes on reaching the script; the layer's
  // default focus, when inside it, is dropped first. Modal layers leave through PopModal and CloseModal,
  // which place the focus themselves: nothing here.
  void OnLeavingLayer(TWindow* window);
  // Deletes the queued windows with their subtrees, marked dying first.
  void DestroyPendingWindows();
  // Called by every window's destructor: drops the window wherever the manager and the stack's modals
  // still hold it (focus, root, modal stack, overlays, deletion queue, targets of queued messages, the
  // script's parents, and every modal's mouse-leave list, opaque covers and default focus).
  // Then tells the destroyed-window listeners, in the order they were added.
  void OnWindowDestroyed(TWindow* window);
  // Layers above the window system forget dying windows through listeners. Adding one listed already,
  // or removing one that is not, changes nothing.
  void AddDestroyedListener(TWindowDestroyedListener listener);
  void RemoveDestroyedListener(TWindowDestroyedListener listener);
  // Every modal of the stack stops tracking the window for mouse-leave.
  void ForgetTracking(TWindow* window);

  // Messages. The queue owns a posted message until it is delivered.
  void PostMessage(TMessage* message);
  // Delivers queued messages, oldest first, until the queue is empty (messages posted meanwhile too).
  void ProcessMessages();
  // kQuitNow ends the application; any other message goes to its target, else the focus, else the top
  // modal (TWindow::SendMessage); with none of them it is deleted.
  void DeliverMessage(TMessage* message);
  // A message (and a button's Lua command) that no window handled: the window script takes both over;
  // without a script the message is logged and deleted.
  void OnScriptMessage(TMessage* message, TLuaFunction* command);
  size_t GetQueuedMessageCount() const { return messageQueue_.size(); }

  // The keyboard focus (null allowed). The new focus hears OnFocus (a modal passes it on to its default
  // focus); the old one is not told. True when the focus ended up changed.
  bool SetFocus(TWindow* window);
  TWindow* GetFocus() const { return focus_; }

  // Routes one input event of the game's event callback: to the windows the top modal tracks for
  // mouse-leave, the overlays, the window under the pointer or the focus window; input that nothing
  // took becomes a kPressAnyKey message.
  void HandleEvent(const TSystemEvent& event);
  // The left press held down now: the window of the top layer (or an overlay) that took it; null when
  // no press is held or nothing took it. A press ends at the next left release, wherever it lands: a
  // holder the release does not reach (another window took it) hears OnPressEnded, as it does when the
  // window loses the focus first. A press that opens or closes a modal holds nothing.
  TWindow* GetPressHolder() const { return pressHolder_; }
  // Dispatch calls it for the window that handled a left press; only the press being routed is held.
  void TakePress(TWindow* window);
  // Dispatch calls it for each window offered a left release: the holder's press ends as it hears it.
  void TakeRelease(const TWindow* window);
  // Ends the held press without a release (a modal opens over it, the window loses the focus, or the
  // next press comes first): the holder hears OnPressEnded, and later clicks go where they land.
  void EndHeldPress();

  // Set by a hot key: the character its own key press makes is dropped. The next key-down clears it,
  // so a hot key that makes no character does not eat the next one typed.
  void SwallowNextCharacter() { swallowNextCharacter_ = true; }
  // Reads and clears the flag.
  bool TakeSwallowNextCharacter();

  // The update pass: the main task list, the messages, the top modal's tasks, then the queued
  // deletions. False without an application shell.
  bool Update();
  // The draw pass: the task draw passes (while the device is usable), then the modal layers and the
  // overlays between TRenderer::BeginDraw and EndDraw. False when nothing was drawn.
  bool Draw();
  // Draws the modal layers from the lowest one visible (above the topmost opaque full-screen modal) up;
  // stops when a modal is popped meanwhile.
  void DrawModalLayers(int pass);
  // Pops every modal, deletes everything queued, the overlays and the queued messages.
  void Shutdown();

 private:
  // The tracked walk over top's mouse-leave list: windows the pointer left hear OnMouseLeave; with
  // dispatch, each still tracked gets the event. True when the event was handled or the top modal
  // changed (routing ends).
  bool RouteToTrackedWindows(TModalWindow* top, const TSystemEvent& event, bool dispatch);
  // Ends a held press whose release never came, routes the event, then settles what the press holds.
  void RoutePointerEvent(TModalWindow* top, const TSystemEvent& event);
  void DeliverPointerEvent(TModalWindow* top, const TSystemEvent& event);
  void RouteKeyEvent(TModalWindow* top, const TSystemEvent& event);
  // The stacked modal whose name or id is `name`, nearest the top first; null when none is.
  TModalWindow* FindLayer(const TString& name) const;
  // A layer just taken off the stack goes: queued for destruction, its tasks deleted now, its windows
  // told OnModalPopped.
  void RetireLayer(TModalWindow* layer);

  TScreen* root_ = nullptr;
  bool modalsChanged_ = false;
  std::deque<TModalWindow*> modalStack_;  // front: the top modal
  std::vector<TWindow*> pendingDestroy_;
  // The windows DestroyPendingWindows is deleting; one deleted with another's subtree is nulled.
  std::vector<TWindow*> destroying_;
  bool inputBlocked_ = false;
  bool topModalOnly_ = false;
  bool needsRedraw_ = true;
  bool swallowNextCharacter_ = false;
  TWindow* focus_ = nullptr;
  TWindow* pressHolder_ = nullptr;
  // The top modal and the focus at the last key-down: where that key's character and release go.
  TModalWindow* keyLayer_ = nullptr;
  TWindow* keyFocus_ = nullptr;
  bool routingPress_ = false;
  std::deque<TWindow*> overlays_;  // front: the newest
  std::deque<TMessage*> messageQueue_;  // front: the oldest
  TWindowScript* script_ = nullptr;
  std::vector<TWindowDestroyedListener> destroyedListeners_;
};

// Defines the manager's Lua functions "SetTopModalOnly"(on) and "DoPopModal"(name) in the state.
void RegisterWindowManagerLua(TWindowManager& manager, lua_State* L);

}  // namespace TS50
