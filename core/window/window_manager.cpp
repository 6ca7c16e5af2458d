#include "core/window/window_manager.h"

#include <algorithm>

#include "core/app/clock.h"
#include "core/app/lua_binding.h"
#include "core/app/shell_services.h"
#include "core/base/log.h"
#include "core/graphics2d/key_frame_lua.h"
#include "core/render/renderer.h"
#include "core/window/screen.h"
#include "core/window/window_script.h"

namespace TS50 {
namespace {

TWindowManager* gStandaloneManager = nullptr;

bool IsDeviceUsable() {
  TShellServices* shell = TShellServices::Get();
  return shell != nullptr && shell->IsDeviceOk();
}

}  // namespace

TWindowManager::TWindowManager() = default;

TWindowManager::~TWindowManager() {
  Shutdown();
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
    TWindowManager* manager = GetInstance();
    return manager != nullptr ? manager->GetWindowScript() : nullptr;
  });
  if (TModalWindow* top = GetTopModal()) script->PushParent(top);
  LuaRegisterMember(script->GetLuaState(), "SetTopModalOnly", this, &TWindowManager::SetTopModalOnly);
  if (TShellServices* shell = TShellServices::Get()) shell->AdoptTask(script);
}

bool TWindowManager::SetScriptStringsFlag(bool on) { return script_ != nullptr && script_->SetLabelLookup(on); }

void TWindowManager::RegisterWindowType(const TString& name, TWindowClassId classId) {
  if (script_ != nullptr) script_->RegisterWindowType(name, classId);
}

void TWindowManager::PushModal(TModalWindow* window) {
  TModalWindow* previous = GetTopModal();
  modalStack_.push_front(window);
  if (previous != nullptr) {
    previous->AddChild(window, false);
    previous->GetClock()->Pause();
  }
  if (script_ != nullptr) script_->ResetParentStack(window);
  window->OnAddedToParent();
  TWindow* parent = window->GetParent();
  if (window->GetWidth() == 0 && parent != nullptr) window->SetSize(parent->GetWidth(), parent->GetHeight());
  Invalidate();
}

void TWindowManager::PopModal() {
  if (modalStack_.empty()) return;
  TModalWindow* top = modalStack_.front();
  if (TWindow* parent = top->GetParent()) parent->RemoveChild(top);
  SafeDestroyWindow(top);
  modalStack_.pop_front();
  if (top == root_) root_ = nullptr;
  top->ClearTasks();
  if (script_ != nullptr) script_->ResetParentStack(GetTopModal());
  Invalidate();
  modalsChanged_ = true;
}

bool TWindowManager::SetRootWindow(TScreen* screen) {
  root_ = screen;
  PushModal(screen);
  const TRect viewport = TRenderer::GetInstance()->GetViewport();
  screen->SetSize(viewport.Width(), viewport.Height());
  return screen->OnAddedToParent();
}

void TWindowManager::SafeDestroyWindow(TWindow* window) {
  if (std::find(pendingDestroy_.begin(), pendingDestroy_.end(), window) != pendingDestroy_.end()) {
    DebugLog(TString::Format("Warning:: Calling SafeDestroyWindow twice on the same window[%p:%s]",
                             static_cast<const void*>(window), window->GetName()));
    return;
  }
  pendingDestroy_.push_back(window);
  ForgetTracking(window);
}

void TWindowManager::DestroyPendingWindows() {
  if (pendingDestroy_.empty() || !destroying_.empty()) return;
  // Deleting may queue more windows; those wait for the next call.
  destroying_.swap(pendingDestroy_);
  for (TWindow* window : destroying_) window->MarkDying();
  for (TWindow*& window : destroying_) {
    TWindow* doomed = window;
    window = nullptr;
    delete doomed;
  }
  destroying_.clear();
  Invalidate();
}

void TWindowManager::OnWindowDestroyed(TWindow* window) {
  if (window == root_) root_ = nullptr;
  modalStack_.erase(std::remove(modalStack_.begin(), modalStack_.end(), window), modalStack_.end());
  pendingDestroy_.erase(std::remove(pendingDestroy_.begin(), pendingDestroy_.end(), window), pendingDestroy_.end());
  std::replace(destroying_.begin(), destroying_.end(), window, static_cast<TWindow*>(nullptr));
  if (script_ != nullptr) script_->ForgetWindow(window);
  ForgetTracking(window);
  // Also the modals the window no longer reaches: it may have been detached with a subtree.
  for (TModalWindow* modal : modalStack_) {
    if (!modal->IsDying() && modal->IsCoveredBy(window)) modal->UpdateOpaqueCover(window, false);
  }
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
  if (TModalWindow* top = GetTopModal()) top->RunTasks(TTask::kUpdatePass);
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
  needsRedraw_ = false;
  DrawModalLayers(0);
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
  if (root_ != nullptr) {
    const TRect screen = root_->GetScreenRect();
    for (auto layer = modalStack_.begin(); layer != modalStack_.end(); ++layer) {
      if (((*layer)->GetFlags() & kWindowOpaque) != 0 && (*layer)->GetScreenRect().Contains(screen)) {
        first = layer;
        break;
      }
    }
  }
  for (auto layer = first;; --layer) {
    if (!IsDeviceUsable()) return;
    (*layer)->DrawTree(pass);
    if (modalsChanged_ || layer == modalStack_.begin()) return;
  }
}

void TWindowManager::Shutdown() {
  while (!modalStack_.empty()) PopModal();
  while (!pendingDestroy_.empty()) DestroyPendingWindows();
}

}  // namespace TS50
