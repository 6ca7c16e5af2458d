/*
 * Keeps the modal layers in a deque with the current one at the front, and makes each pushed layer
 * a child of the one it covers, so stack and parent chain must change together. Closing a layer
 * unlinks and queues it; DestroyPendingWindows deletes it later, at the end of Update or before an
 * input event is routed. OnWindowDestroyed then clears the dead pointer from the lists and fields
 * kept here. Draw runs its task passes, paints the layers from the lowest visible one up, then the
 * overlays, and stops the layers early when modalsChanged_ reports a pop.
 */
#include "core/window/window_manager.h"

#include <algorithm>

#include "core/app/clock.h"
#include "core/app/script_place.h"
#include "core/app/shell_services.h"
#include "core/base/log.h"
#include "core/graphics2d/key_frame_lua.h"
#include "core/render/renderer.h"
#include "core/window/message.h"
#include "core/window/screen.h"
#include "core/window/window_script.h"
#include "core/window/window_spider.h"
#include "core/window/xsell_window.h"

namespace TS50 {
namespace {

// Consulted while there is no shell; the pointer does not own the manager.
TWindowManager* gStandaloneManager = nullptr;

bool IsDeviceUsable() {
  TShellServices* shell = TShellServices::Get();
  return shell != nullptr && shell->IsDeviceOk();
}

// The window is `inner` or one of its ancestors.
bool IsOnParentChain(const TWindow* window, const TWindow* inner) {
  // A null `inner` answers false, so callers may pass an unset focus, press holder or message
  // target unchecked.
  for (; inner != nullptr; inner = inner->GetParent()) {
    if (inner == window) return true;
  }
  return false;
}

}  // namespace

TWindowManager::TWindowManager() = default;

TWindowManager::~TWindowManager() {
  Shutdown();
  // Cleared after Shutdown, so that in a run without a shell GetInstance still answers this
  // manager while its windows are being deleted.
  if (gStandaloneManager == this) gStandaloneManager = nullptr;
}

TWindowManager* TWindowManager::GetInstance() {
  TShellServices* shell = TShellServices::Get();
  return shell != nullptr ? shell->GetWindowManager() : gStandaloneManager;
}

void TWindowManager::SetStandaloneInstance(TWindowManager* manager) { gStandaloneManager = manager; }

void TWindowManager::SetScript(TWindowScript* script) {
  script_ = script;
  // Lua key frames of 2D animations run in the window script of the shell's window manager.
  SetKeyFrameScriptSource([]() -> TScript* {
    // Looked up on each call instead of captured, so key frames follow a manager or script that is
    // replaced later.
    TWindowManager* manager = GetInstance();
    return manager != nullptr ? manager->GetWindowScript() : nullptr;
  });
  // Layers pushed before the script was bound were not reported to it, so it learns the current
  // top here; later changes reach it through ResetParentStack. `script` must not be null.
  if (TModalWindow* top = GetTopModal()) script->PushParent(top);
  RegisterWindowManagerLua(*this, script->GetLuaState());
  script->RegisterWindowType("XSellWindow", TXSellWindow::ClassId());
  if (TShellServices* shell = TShellServices::Get()) shell->AdoptTask(script);
}

bool TWindowManager::SetScriptStringsFlag(bool on) { return script_ != nullptr && script_->SetLabelLookup(on); }

void TWindowManager::RegisterWindowType(const TString& name, TWindowClassId classId) {
  if (script_ != nullptr) script_->RegisterWindowType(name, classId);
}

void TWindowManager::PushModal(TModalWindow* window) {
  // A press held in the covered layer ends here: its release will reach the new layer.
  EndHeldPress();
  TModalWindow* previous = GetTopModal();
  if (previous != nullptr) {
    // The pointer has left whatever the covered layer tracks.
    std::vector<TWindow*> tracked(previous->GetMouseLeaveList().Begin(), previous->GetMouseLeaveList().End());
    // The loop runs over a copy because a handler may change the list; a window that an earlier
    // handler detached has no parent modal any more and is skipped.
    for (TWindow* window : tracked) {
      if (window->GetParentModal() != nullptr) window->OnMouseLeave();
    }
  }
  modalStack_.push_front(window);
  if (previous != nullptr) {
    // This link makes the stacked modals one parent chain, which HoldsModalLayer and CloseModal
    // rely on.
    previous->AddChild(window, false);
    previous->GetClock()->Pause();
  }
  SetFocus(window);
  if (script_ != nullptr) script_->ResetParentStack(window);
  window->OnAddedToParent();
  TWindow* parent = window->GetParent();
  // Only the width is tested, but both dimensions are taken over. The first layer has no modal
  // below it, so SetRootWindow sizes that one itself.
  if (window->GetWidth() == 0 && parent != nullptr) window->SetSize(parent->GetWidth(), parent->GetHeight());
  Invalidate();
}

void TWindowManager::PopModal() {
  if (modalStack_.empty()) return;
  TModalWindow* top = modalStack_.front();
  // Unlinked from the layer below while still on the stack; a modal's focus is not moved by
  // OnLeavingLayer, so it is placed further down, once the new top is known.
  if (TWindow* parent = top->GetParent()) parent->RemoveChild(top);
  // Off the stack first: the stack never holds a window queued for deletion.
  modalStack_.pop_front();
  if (top == root_) root_ = nullptr;
  TModalWindow* newTop = GetTopModal();
  if (script_ != nullptr) script_->ResetParentStack(newTop);
  // With the stack now empty the focus stays as it was; OnWindowDestroyed clears it when the
  // focused window is deleted.
  if (newTop != nullptr) SetFocus(newTop);
  RetireLayer(top);
}

void TWindowManager::RetireLayer(TModalWindow* layer) {
  // The layer must be off the stack and hold no stacked modal, or the request is refused. It is
  // only queued, so the object is still alive for the steps below.
  SafeDestroyWindow(layer);
  layer->ClearTasks();
  TModalPoppedSpider popped;
  layer->WalkChildren(popped, false);
  Invalidate();
  // Tells DrawModalLayers that its iterator into the stack can no longer be used.
  modalsChanged_ = true;
}

TModalWindow* TWindowManager::FindLayer(const TString& name) const {
  // Name and id are both tested on one layer before moving down, so an id match near the top wins
  // over a name match below it.
  const auto named = std::find_if(modalStack_.begin(), modalStack_.end(), [&name](const TModalWindow* modal) {
    return modal->GetName() == name || modal->GetId() == name;
  });
  return named != modalStack_.end() ? *named : nullptr;
}

void TWindowManager::DoPopModal(const TString& name) {
  TModalWindow* match = FindLayer(name);
  if (match != nullptr && match == root_) {
    // Without its root screen the game would go on drawing nothing and hearing nothing.
    DebugLog(WithScriptPlace(
        TString::Format("DoPopModal: '%s' is the root screen, which never closes; nothing is closed", name)));
  } else if (match != nullptr) {
    // Layers above the match go too: with A, B, C and the root from the top down, naming B pops A
    // and B and leaves C on top.
    while (!modalStack_.empty()) {
      TModalWindow* popped = modalStack_.front();
      PopModal();
      if (popped == match) break;
    }
  }
  // PopModal leaves the new top's clock paused, so it is started here, also when nothing matched.
  if (TModalWindow* top = GetTopModal()) top->GetClock()->Start();
}

void TWindowManager::CloseModal(const TString& name) {
  TModalWindow* layer = FindLayer(name);
  if (layer != nullptr && layer == root_) {
    DebugLog(TString::Format("A close message names the root screen '%s', which never closes; nothing is closed", name));
  } else if (layer != nullptr && layer == GetTopModal()) {
    PopModal();
  } else if (layer != nullptr) {
    // A close posted for a dialog that has since been covered by another: the cover stays.
    const auto at = std::find(modalStack_.begin(), modalStack_.end(), layer);
    // There is a layer above, since the case of the top layer was handled before. With A, B, C
    // from the top down and B closing, A is unlinked from B, B from C, and A is hung on C, leaving
    // A, C.
    TModalWindow* above = *std::prev(at);
    TWindow* below = layer->GetParent();
    layer->RemoveChild(above);
    if (below != nullptr) {
      below->RemoveChild(layer);
      below->AddChild(above, false);
    }
    modalStack_.erase(at);
    // `above` had to be moved out first: while it was still a child, SafeDestroyWindow would
    // refuse this layer as holding a stacked modal.
    RetireLayer(layer);
  }
  if (TModalWindow* top = GetTopModal()) top->GetClock()->Start();
}

bool TWindowManager::AddOverlayWindow(TWindow* window) {
  overlays_.push_front(window);
  return window->OnAddedToParent();
}

bool TWindowManager::RemoveOverlayWindow(TWindow* window) {
  const auto entry = std::find(overlays_.begin(), overlays_.end(), window);
  if (entry == overlays_.end()) return false;
  overlays_.erase(entry);
  return true;
}

bool TWindowManager::HoldsModalLayer(const TWindow* window) const {
  // Walks up from each stacked modal instead of searching down the window's subtree.
  return std::any_of(modalStack_.begin(), modalStack_.end(),
                     [window](const TModalWindow* modal) { return IsOnParentChain(window, modal); });
}

TModalWindow* TWindowManager::LayerHolding(const TWindow* window) const {
  for (; window != nullptr; window = window->GetParent()) {
    const auto layer = std::find(modalStack_.begin(), modalStack_.end(), window);
    if (layer != modalStack_.end()) return *layer;
  }
  return nullptr;
}

void TWindowManager::OnLeavingLayer(TWindow* window) {
  if ((window->GetFlags() & kWindowModal) != 0 || !IsOnParentChain(window, focus_)) return;
  // The search starts at the parent, so the window must still be attached when this is called.
  TModalWindow* layer = LayerHolding(window->GetParent());
  if (layer == nullptr) return;
  // Else the layer would hand the focus straight back to the window leaving it.
  if (IsOnParentChain(window, layer->GetDefaultFocus())) layer->SetDefaultFocus(nullptr);
  SetFocus(layer);
}

bool TWindowManager::SetRootWindow(TScreen* screen) {
  root_ = screen;
  PushModal(screen);
  const TRect viewport = TRenderer::GetInstance()->GetViewport();
  screen->SetSize(viewport.Width(), viewport.Height());
  // PushModal has already made this call once, before the viewport size was set; the answer
  // returned is that of the second call.
  return screen->OnAddedToParent();
}

void TWindowManager::SafeDestroyWindow(TWindow* window) {
  // Deleting a window deletes its subtree, so a stacked modal inside it would vanish without going
  // through PopModal.
  if (HoldsModalLayer(window)) {
    DebugLog(TString::Format("ERROR: SafeDestroyWindow refuses %s[%p:%s]: it is or holds a modal layer on the stack",
                             window->GetClassName(), static_cast<const void*>(window), window->GetName()));
    return;
  }
  if (std::find(pendingDestroy_.begin(), pendingDestroy_.end(), window) != pendingDestroy_.end()) {
    DebugLog(TString::Format("Warning:: Calling SafeDestroyWindow twice on the same window[%p:%s]",
                             static_cast<const void*>(window), window->GetName()));
    return;
  }
  pendingDestroy_.push_back(window);
  // The holder is dropped without hearing OnPressEnded, also when it is a descendant of the
  // window.
  if (IsOnParentChain(window, pressHolder_)) pressHolder_ = nullptr;
  for (TMessage* message : messageQueue_) {
    if (IsOnParentChain(window, message->GetTarget())) message->SetTarget(nullptr);
  }
  ForgetTracking(window);
}

void TWindowManager::DestroyPendingWindows() {
  // A nested call, made while a destructor runs, returns at once, so destroying_ is not swapped
  // under the loop below.
  if (pendingDestroy_.empty() || !destroying_.empty()) return;
  // Deleting may queue more windows; those wait for the next call.
  destroying_.swap(pendingDestroy_);
  // All are marked before the first delete, so code run by one destructor can tell that the others
  // are going too.
  for (TWindow* window : destroying_) window->MarkDying();
  // Each slot is emptied before its delete. If a panel and a button inside it are both queued,
  // deleting the panel deletes the button, OnWindowDestroyed nulls the button's slot, and the
  // later delete of null does nothing.
  for (TWindow*& window : destroying_) {
    TWindow* doomed = window;
    window = nullptr;
    delete doomed;
  }
  destroying_.clear();
  Invalidate();
}

void TWindowManager::OnWindowDestroyed(TWindow* window) {
  if (window == focus_) SetFocus(nullptr);
  if (window == pressHolder_) pressHolder_ = nullptr;
  if (window == keyLayer_) keyLayer_ = nullptr;
  if (window == keyFocus_) keyFocus_ = nullptr;
  if (window == root_) root_ = nullptr;
  modalStack_.erase(std::remove(modalStack_.begin(), modalStack_.end(), window), modalStack_.end());
  pendingDestroy_.erase(std::remove(pendingDestroy_.begin(), pendingDestroy_.end(), window), pendingDestroy_.end());
  // Replaced, not erased: DestroyPendingWindows may be iterating over this vector, and its size
  // must not change.
  std::replace(destroying_.begin(), destroying_.end(), window, static_cast<TWindow*>(nullptr));
  overlays_.erase(std::remove(overlays_.begin(), overlays_.end(), window), overlays_.end());
  for (TMessage* message : messageQueue_) {
    if (message->GetTarget() == window) message->SetTarget(nullptr);
  }
  if (script_ != nullptr) script_->ForgetWindow(window);
  ForgetTracking(window);
  // Also the modals the window no longer reaches: it may have been detached with a subtree.
  for (TModalWindow* modal : modalStack_) {
    if (modal->IsDying()) continue;
    if (modal->IsCoveredBy(window)) modal->UpdateOpaqueCover(window, false);
    if (modal->GetDefaultFocus() == window) modal->SetDefaultFocus(nullptr);
  }
  // A popped modal waiting for deletion may still name it as its default focus.
  for (TWindow* pending : pendingDestroy_) {
    if (!pending->IsKindOf(TModalWindow::ClassId())) continue;
    auto* modal = static_cast<TModalWindow*>(pending);
    if (modal->GetDefaultFocus() == window) modal->SetDefaultFocus(nullptr);
  }
  // A copy: a listener may remove itself (or another) while it is told.
  const std::vector<TWindowDestroyedListener> listeners = destroyedListeners_;
  // A listener removed during this round is still called for this window; one added is first told
  // of the next.
  for (TWindowDestroyedListener listener : listeners) listener(window);
}

void TWindowManager::AddDestroyedListener(TWindowDestroyedListener listener) {
  if (std::find(destroyedListeners_.begin(), destroyedListeners_.end(), listener) == destroyedListeners_.end())
    destroyedListeners_.push_back(listener);
}

void TWindowManager::RemoveDestroyedListener(TWindowDestroyedListener listener) {
  std::erase(destroyedListeners_, listener);
}

void TWindowManager::ForgetTracking(TWindow* window) {
  for (TModalWindow* modal : modalStack_) {
    if (!modal->IsDying()) modal->UntrackMouseLeave(window);
  }
}

bool TWindowManager::Update() {
  TShellServices* shell = TShellServices::Get();
  if (shell == nullptr) return false;
  shell->GetTaskList()->Run(TTask::kUpdatePass);
  // Messages may open or close layers, so the top modal is read after them. Tasks of covered
  // layers are not run from here.
  ProcessMessages();
  if (TModalWindow* top = GetTopModal()) top->RunTasks(TTask::kUpdatePass);
  // Last, so that windows closed by the tasks and messages above are deleted in the same pass.
  DestroyPendingWindows();
  return true;
}

bool TWindowManager::Draw() {
  modalsChanged_ = false;
  TModalWindow* top = GetTopModal();
  if (top == nullptr) return false;
  if (IsDeviceUsable()) {
    TShellServices::Get()->GetTaskList()->Run(TTask::kDrawPass);
    top->RunTasks(TTask::kDrawPass);
  }
  // A modal popped by a task of the draw passes does not stop this frame's layers.
  modalsChanged_ = false;
  TRenderer* renderer = TRenderer::GetInstance();
  if (!renderer->BeginDraw()) return false;
  renderer->ClearZBuffer(1.0f);
  // Cleared after BeginDraw succeeded, so a failed frame keeps its redraw request, and before
  // drawing, so an Invalidate made while drawing counts for the next frame.
  needsRedraw_ = false;
  DrawModalLayers(0);
  for (TWindow* overlay : overlays_) overlay->DrawTree(0);
  return renderer->EndDraw(true);
}

void TWindowManager::DrawModalLayers(int pass) {
  if (modalsChanged_ || TShellServices::Get() == nullptr || modalStack_.empty() || !IsDeviceUsable()) return;
  if (topModalOnly_) {
    modalStack_.front()->DrawTree(pass);
    return;
  }
  // Layers below an opaque modal that covers the whole screen are not drawn.
  auto first = std::prev(modalStack_.end());
  // Searched from the top down. With a see-through dialog over an opaque full-screen map over the
  // root, `first` becomes the map: map and dialog are drawn, the root is not. Without a root there
  // is no rectangle to compare with, and drawing starts at the bottom layer.
  if (root_ != nullptr) {
    const TRect screen = root_->GetScreenRect();
    for (auto layer = modalStack_.begin(); layer != modalStack_.end(); ++layer) {
      if (((*layer)->GetFlags() & kWindowOpaque) != 0 && (*layer)->GetScreenRect().Contains(screen)) {
        first = layer;
        break;
      }
    }
  }
  // Decrementing moves towards the front of the deque, that is, up to the top modal.
  for (auto layer = first;; --layer) {
    if (!IsDeviceUsable()) return;
    (*layer)->DrawTree(pass);
    // The flag is tested first, since a pop may have erased the element the iterator names; the
    // second test ends the loop before it would step past the front.
    if (modalsChanged_ || layer == modalStack_.begin()) return;
  }
}

void TWindowManager::Shutdown() {
  while (!modalStack_.empty()) PopModal();
  while (!pendingDestroy_.empty()) DestroyPendingWindows();
  // Each overlay leaves the list before its delete, so the loop ends even though the destructor
  // also removes the window from overlays_.
  while (!overlays_.empty()) {
    TWindow* overlay = overlays_.front();
    overlays_.pop_front();
    delete overlay;
  }
  // Deleting windows may have posted messages.
  while (!messageQueue_.empty()) {
    // Undelivered messages still belong to the queue and are deleted without reaching a target.
    TMessage* message = messageQueue_.front();
    messageQueue_.pop_front();
    delete message;
  }
}

}  // namespace TS50
