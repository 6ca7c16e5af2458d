// Input routing and the keyboard focus.
#include <algorithm>
#include <vector>

#include "core/app/shell_services.h"
#include "core/app/key_names.h"
#include "core/base/asset_manager.h"
#include "core/window/message.h"
#include "core/window/modal_window.h"
#include "core/window/window_manager.h"
#include "core/window/window_script.h"

namespace TS50 {
namespace {

// The platform holds the cursor at the window centre and reports relative moves.
bool IsMouseModeRelative() {
  TShellServices* shell = TShellServices::Get();
  return shell != nullptr && shell->GetMouseMode() != 0;
}

TSystemEvent WithPoint(const TSystemEvent& event, const TPoint& point) {
  TSystemEvent copy = event;
  copy.x = point.x;
  copy.y = point.y;
  return copy;
}

// The deepest window of the tree under the screen point, and the event with its point in that window's
// coordinates.
bool DispatchAtScreenPoint(TWindow& root, const TSystemEvent& event) {
  const TPoint screen(event.x, event.y);
  TWindow* window = root.WindowAtPoint(root.ScreenToWindow(screen), -1);
  return window->DispatchEvent(WithPoint(event, window->ScreenToWindow(screen)), false);
}

}  // namespace

bool TWindowManager::SetFocus(TWindow* window) {
  TWindow* previous = focus_;
  focus_ = window;
  if (window != nullptr) window->OnFocus(previous);
  return focus_ != previous;
}

bool TWindowManager::TakeSwallowNextCharacter() {
  const bool swallow = swallowNextCharacter_;
  swallowNextCharacter_ = false;
  return swallow;
}

void TWindowManager::HandleEvent(const TSystemEvent& event) {
  if (TAssetManager* assets = TAssetManager::GetInstance()) assets->Update();
  ProcessMessages();
  // A close request wakes the window script, when there is one.
  if (event.type == kEventQuit && script_ != nullptr) script_->Resume(0);
  DestroyPendingWindows();
  TModalWindow* top = GetTopModal();
  if (top == nullptr) return;
  switch (event.type) {
    case kEventLeftButtonDown:
    case kEventOtherButton:
    case kEventLeftButtonUp:
    case kEventMouseMove:
    case kEventMouseHover:
      RoutePointerEvent(top, event);
      break;
    case kEventMouseLeave:
      RouteToTrackedWindows(top, event, false);
      ProcessMessages();
      break;
    case kEventKeyDown:
    case kEventKeyUp:
    case kEventChar:
      RouteKeyEvent(top, event);
      break;
    case kEventActivate:
      // The window lost the focus: the release of a press held now may never come here.
      if (event.code == 0) EndHeldPress();
      break;
    default:
      ProcessMessages();
      top->DispatchEvent(event, false);
      break;
  }
}

bool TWindowManager::RouteToTrackedWindows(TModalWindow* top, const TSystemEvent& event, bool dispatch) {
  top->TakeMouseLeaveListChanged();
  std::vector<TWindow*> snapshot(top->GetMouseLeaveList().Begin(), top->GetMouseLeaveList().End());
  const TPoint point(event.x, event.y);
  const bool relative = IsMouseModeRelative();
  for (size_t next = 0; next < snapshot.size(); ++next) {
    TWindow* tracked = snapshot[next];
    if (!dispatch || (!relative && !tracked->GetScreenRect().Contains(point))) {
      tracked->OnMouseLeave();
      if (GetTopModal() != top) return false;
    }
    if (dispatch && top->IsTrackingMouseLeave(tracked)) {
      // Still tracked: it keeps the pointer while it is outside, as a dragged slider thumb does.
      const bool keepPoint = relative && event.type == kEventMouseMove;
      const TSystemEvent copy = keepPoint ? event : WithPoint(event, tracked->ScreenToWindow(point));
      if (tracked->DispatchEvent(copy, false) || GetTopModal() != top) return true;
    }
    // Windows that stopped being tracked meanwhile are not visited.
    if (top->TakeMouseLeaveListChanged()) {
      const auto untracked = [top](TWindow* window) { return !top->IsTrackingMouseLeave(window); };
      snapshot.erase(std::remove_if(snapshot.begin() + static_cast<std::ptrdiff_t>(next) + 1, snapshot.end(), untracked),
                     snapshot.end());
    }
  }
  return false;
}

void TWindowManager::TakePress(TWindow* window) {
  if (routingPress_ && pressHolder_ == nullptr) pressHolder_ = window;
}

void TWindowManager::TakeRelease(const TWindow* window) {
  if (window == pressHolder_) pressHolder_ = nullptr;
}

void TWindowManager::EndHeldPress() {
  TWindow* holder = pressHolder_;
  if (holder == nullptr) return;
  pressHolder_ = nullptr;
  holder->OnPressEnded();
}

void TWindowManager::RoutePointerEvent(TModalWindow* top, const TSystemEvent& event) {
  if (event.type != kEventLeftButtonDown) {
    DeliverPointerEvent(top, event);
    // The release ends the press wherever it went: a holder it did not reach (another window took it,
    // one in front of the holder) lets go as at a release over nothing.
    if (event.type == kEventLeftButtonUp) EndHeldPress();
    return;
  }
  // A press still held when the next one comes lost its release (let go outside the window, or while
  // nothing routed it).
  EndHeldPress();
  if (GetTopModal() != top) return;
  routingPress_ = true;
  DeliverPointerEvent(top, event);
  routingPress_ = false;
  // A press that opened or closed a modal holds nothing: the layer on top starts free.
  if (GetTopModal() != top) pressHolder_ = nullptr;
}

void TWindowManager::DeliverPointerEvent(TModalWindow* top, const TSystemEvent& event) {
  if (RouteToTrackedWindows(top, event, true)) return;
  if (event.type == kEventMouseMove && IsMouseModeRelative()) return;
  constexpr uint32_t kShownAndEnabled = kWindowEnabled | kWindowVisible;
  // Over a copy: a handler may add or remove overlays.
  const std::deque<TWindow*> overlays = overlays_;
  for (TWindow* overlay : overlays) {
    if ((overlay->GetFlags() & kShownAndEnabled) != kShownAndEnabled) continue;
    if (DispatchAtScreenPoint(*overlay, event)) {
      ProcessMessages();
      return;
    }
  }
  // The modal that was on top when the event came, even when a tracked window popped it.
  const bool handled = DispatchAtScreenPoint(*top, event);
  if (!handled && event.type == kEventLeftButtonUp) PostMessage(new TMessage(kPressAnyKey, "mouse:up"));
  ProcessMessages();
}

void TWindowManager::RouteKeyEvent(TModalWindow* top, const TSystemEvent& event) {
  // A hot key's flag covers only the character of its own key press.
  if (event.type == kEventKeyDown) swallowNextCharacter_ = false;
  // Enter or Escape held down answers once: its repeats would press the button of each dialog the first
  // press opened, or close it again.
  if (event.type == kEventChar && (event.modifiers & kModifierRepeat) != 0 &&
      (event.code == kEnter || event.code == kEscape)) {
    return;
  }
  if (event.type == kEventKeyDown) {
    keyLayer_ = top;
    keyFocus_ = focus_;
  } else if (keyLayer_ != nullptr && keyLayer_ != top) {
    // The key press's handler opened or closed a dialog: its character and its release belong to the
    // layer it was pressed in, never to the dialog (an Escape would close the pause it opened).
    if (std::find(modalStack_.begin(), modalStack_.end(), keyLayer_) != modalStack_.end()) {
      (keyFocus_ != nullptr ? keyFocus_ : keyLayer_)->DispatchEvent(event, false);
    }
    ProcessMessages();
    return;
  }
  if (focus_ == nullptr) {
    top->DispatchEvent(event, false);
    ProcessMessages();
    return;
  }
  const bool handled = focus_->DispatchEvent(event, false);
  if (!handled && event.type == kEventKeyDown) {
    const TString name = event.code < 0 ? "key:" + KeyCodeToName(event.code)
                                        : "raw:" + TString(static_cast<uint32_t>(event.code));
    PostMessage(new TMessage(kPressAnyKey, name));
  }
  ProcessMessages();
}

}  // namespace TS50
