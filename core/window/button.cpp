#include "core/window/button.h"

#include "core/app/lua_wrappers.h"
#include "core/window/message.h"
#include "core/window/modal_window.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"

namespace TS50 {
namespace {

constexpr int kButtonLayers = 4;

// The window is in the tree of the manager's root window.
bool IsInRootTree(const TWindow* window, const TWindowManager& manager) {
  const TWindow* root = manager.GetRootWindow();
  for (; window != nullptr; window = window->GetParent()) {
    if (window == root) return true;
  }
  return false;
}

}  // namespace

TButton::LuaAction::LuaAction(TLuaFunction* function) : function_(function) {}

TButton::LuaAction::~LuaAction() = default;

void TButton::LuaAction::Execute(TButton* button) {
  auto* message = new TMessage(kCommandOnly, "LuaAction:" + button->GetName());
  TWindowManager* manager = TWindowManager::GetInstance();
  if (manager == nullptr) {
    delete message;
    return;
  }
  if (TWindowScript* script = manager->GetWindowScript()) DefineGetButtonName(script->GetLuaState(), button->GetName());
  manager->OnScriptMessage(message, function_.get());
}

TButton::TButton() : TLayeredWindow(kButtonLayers) { SelectLayer(0); }

TButton::~TButton() { OnMouseLeave(); }

bool TButton::OnAddedToParent() {
  SetState(kLookNormal);
  return true;
}

void TButton::PostChildrenInit(TWindowStyle& style) {
  TLayeredWindow::PostChildrenInit(style);
  SetState(kLookNormal);
}

bool TButton::OnMouseLeave() {
  if (look_ != kLookNormal) TrackMouseLeave(false);
  SetState(kLookNormal);
  return true;
}

void TButton::SetKind(int kind) {
  // A signed 4-bit field.
  kind_ = (kind & 0x7) - (kind & 0x8);
}

void TButton::SetState(int look) {
  if (look < kLookNormal || look > kLookRollover) return;
  const int oldLook = look_;
  look_ = look;
  ShowState(look, oldLook);
}

void TButton::ShowState(int newLook, int /*oldLook*/) {
  const int on = on_ ? 1 : 0;
  switch (kind_) {
    case kPush:
      SelectLayer(newLook);
      break;
    case kToggle:
    case kRadio:
      SelectLayer(newLook == kLookNormal ? on : newLook == kLookPressed ? 1 - on : 2 + on);
      break;
    default:
      break;
  }
}

void TButton::SetToggleState(bool on) {
  if (kind_ == kRadio && on && GetParent() != nullptr) {
    TRadioButtonSpider group(this);
    group.SwitchOffGroup();
  }
  on_ = on;
  SetState(look_);
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

void TButton::Toggle() {
  on_ = !on_;
  SetState(look_);
}

void TButton::SetAction(Action* action) { action_.reset(action); }

bool TButton::Press() {
  if (SendPressMessages()) {
    OnMouseLeave();
    return false;
  }
  if (kind_ == kRadio) {
    SetToggleState(true);
  } else if (kind_ == kToggle) {
    Toggle();
  }
  TWindowManager* manager = TWindowManager::GetInstance();
  if (manager != nullptr && GetParentModal() != manager->GetTopModal()) {
    OnMouseLeave();
    return false;
  }
  return true;
}

bool TButton::SendPressMessages() {
  TWindowManager* manager = TWindowManager::GetInstance();
  if (manager == nullptr) return false;
  TModalWindow* modal = GetParentModal();
  if ((GetFlags() & kButtonClose) != 0 && modal != nullptr) {
    manager->PostMessage(new TMessage(kCloseWindow, modal->GetId()));
    if (TWindowScript* script = manager->GetWindowScript()) script->SetGlobalString("gReturnValue", GetName());
  }
  const bool toParent = (GetFlags() & kButtonSendToParent) != 0;
  TModalWindow* top = manager->GetTopModal();
  TWindow* target = toParent ? (top != nullptr ? top->GetParent() : nullptr) : GetParent();
  auto* message = new TMessage(kButtonPress, GetName(), target);
  if (!action_) {
    manager->PostMessage(message);
    return false;
  }
  action_->Execute(this);
  if (IsInRootTree(this, *manager)) {
    manager->PostMessage(message);
    return false;
  }
  if (toParent) {
    manager->PostMessage(message);
  } else {
    delete message;
  }
  return true;
}

void TRadioButtonSpider::SwitchOffGroup() {
  TWindow* parent = button_->GetParent();
  if (parent == nullptr) return;
  findingStart_ = true;
  groupStart_ = nullptr;
  parent->WalkChildren(*this, true);
  if (groupStart_ == nullptr) return;
  findingStart_ = false;
  inGroup_ = false;
  parent->WalkChildren(*this, true);
}

bool TRadioButtonSpider::Visit(TWindow* window) {
  const bool beginsGroup = (window->GetFlags() & kWindowBeginGroup) != 0;
  if (findingStart_) {
    if (beginsGroup) groupStart_ = window;
    return window != button_;
  }
  if (!inGroup_) {
    if (window != groupStart_) return true;
    inGroup_ = true;
  } else if (beginsGroup) {
    return false;
  }
  TButton* other = WindowCast<TButton>(window);
  if (other != nullptr && other != button_) other->SetToggleState(false);
  return true;
}

}  // namespace TS50
