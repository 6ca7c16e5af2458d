// Hit testing and the delivery of input events inside a window tree.
#include "core/base/log.h"
#include "core/window/modal_window.h"
#include "core/window/window.h"
#include "core/window/window_manager.h"

namespace TS50 {
namespace {

bool IsPointerEvent(int type) {
  return type == kEventLeftButtonDown || type == kEventOtherButton || type == kEventLeftButtonUp ||
         type == kEventMouseMove || type == kEventMouseHover;
}

// The window and its ancestors up to the first modal layer (included), or to the top of its tree, are
// enabled and visible.
bool QualifiesForHitTest(const TWindow* window) {
  constexpr uint32_t kShownAndEnabled = kWindowEnabled | kWindowVisible;
  for (; window != nullptr; window = window->GetParent()) {
    if ((window->GetFlags() & kShownAndEnabled) != kShownAndEnabled) return false;
    if ((window->GetFlags() & kWindowModal) != 0) return true;
  }
  return true;
}

bool IsKeyboardEvent(int type) { return type == kEventKeyDown || type == kEventKeyUp || type == kEventChar; }

// Typing belongs to the focus window: another window that takes the focus (a second text field under
// the pointer) is passed over when a key or character falls through, so that what the focus window
// refuses never lands in it. Windows that do not take the focus, and modal layers, still see it.
bool IsPassedOverByKeys(const TWindow& window) {
  if ((window.GetFlags() & (kWindowFocusable | kWindowModal)) != kWindowFocusable) return false;
  const TWindowManager* manager = TWindowManager::GetInstance();
  return manager == nullptr || manager->GetFocus() != &window;
}

// A press moves the focus only within the layer on top: one whose handler opened a dialog leaves the
// focus where the dialog put it. Windows outside the modal stack (overlays) are their own layer.
bool IsInTopLayer(const TWindowManager& manager, TWindow& window) {
  TModalWindow* top = manager.GetTopModal();
  if (&window == top) return true;
  const TWindow* layer = window.GetParentModal();
  return layer == nullptr || layer == top;
}

TPoint EventPoint(const TSystemEvent& event) { return TPoint(event.x, event.y); }

void SetEventPoint(TSystemEvent& event, const TPoint& point) {
  event.x = point.x;
  event.y = point.y;
}

// Runs the window's operation for the event; true when it handled it.
bool CallEventOperation(TWindow& window, const TSystemEvent& event) {
  const TPoint point = EventPoint(event);
  const auto key = static_cast<int8_t>(event.code & 0xff);
  if (IsKeyboardEvent(event.type) && IsPassedOverByKeys(window)) return false;
  switch (event.type) {
    case kEventLeftButtonDown: {
      if (!window.OnMouseDown(point)) return false;
      if (TWindowManager* manager = TWindowManager::GetInstance()) manager->TakePress(&window);
      return true;
    }
    case kEventOtherButton:
      return window.OnMouseButton(point, event.code);
    case kEventLeftButtonUp:
      if (TWindowManager* manager = TWindowManager::GetInstance()) manager->TakeRelease(&window);
      return window.OnMouseUp(point);
    case kEventMouseMove:
      return window.OnMouseMove(point);
    case kEventMouseHover:
      return window.OnMouseHover(point);
    case kEventKeyDown:
      return window.OnKeyDown(key, static_cast<uint32_t>(event.modifiers));
    case kEventKeyUp:
      return window.OnKeyUp(key);
    case kEventChar: {
      // The character of a hot key's own key press is dropped, wherever it goes.
      TWindowManager* manager = TWindowManager::GetInstance();
      if (manager != nullptr && manager->TakeSwallowNextCharacter()) return true;
      return window.OnChar(TString(static_cast<uint32_t>(event.code)));
    }
    default:
      return false;
  }
}

}  // namespace

TWindow* TWindow::ChildAtPointFrom(int position, const TPoint& point) {
  int index = 0;
  for (TWindow* child : children_) {
    if (index++ < position) continue;
    if (QualifiesForHitTest(child) && child->rect_.Contains(point)) return child;
  }
  return this;
}

TWindow* TWindow::WindowAtPoint(const TPoint& point, int depth) {
  if ((flags_ & kWindowInitPending) != 0) {
    DebugLog(TString::Format(
        "ERROR: %s[%s][%p] being used before TWindow::Init() was called in the base class. Are you forgetting to call "
        "the base class?",
        GetClassName(), name_, static_cast<const void*>(this)));
    SetFlags(flags_ & ~kWindowInitPending);
  }
  if ((flags_ & kWindowPostInitPending) != 0) {
    DebugLog(TString::Format(
        "ERROR: %s[%s][%p] being used before TWindow::PostChildrenInit() was called in the base class. Are you "
        "forgetting to call the base class?",
        GetClassName(), name_, static_cast<const void*>(this)));
    SetFlags(flags_ & ~kWindowPostInitPending);
  }
  if (depth == 0) return nullptr;
  TWindow* child = ChildAtPoint(point);
  if (child == this) return this;
  return child->WindowAtPoint(child->FromParent(point), depth - 1);
}

bool TWindow::DispatchEvent(const TSystemEvent& event, bool focusTried) {
  const bool handled = CallEventOperation(*this, event);
  if (event.type == kEventLeftButtonDown && !focusTried) {
    TWindow* focusable = this;
    while (focusable != nullptr &&
           ((focusable->flags_ & kWindowFocusable) == 0 || !focusable->IsShownAndEnabled())) {
      focusable = focusable->parent_;
    }
    TWindowManager* manager = TWindowManager::GetInstance();
    if (focusable != nullptr && manager != nullptr && manager->GetFocus() != focusable &&
        IsInTopLayer(*manager, *focusable) && manager->SetFocus(focusable)) {
      return true;
    }
  }
  if (handled) return true;
  if ((flags_ & kWindowModal) != 0 || parent_ == nullptr) return false;

  TSystemEvent copy = event;
  const bool pointer = IsPointerEvent(event.type);
  if (pointer) SetEventPoint(copy, ToParent(EventPoint(event)));
  int position = 0;
  for (TWindow* sibling : parent_->children_) {
    ++position;
    if (sibling == this) break;
  }
  TWindow* behind = parent_->ChildAtPointFrom(position, EventPoint(copy));
  if (behind == parent_) return parent_->DispatchEvent(copy, focusTried);
  const TPoint screen = parent_->WindowToScreen(EventPoint(copy));
  TWindow* target = behind->WindowAtPoint(behind->ScreenToWindow(screen), -1);
  SetEventPoint(copy, pointer ? target->ScreenToWindow(screen) : screen);
  return target->DispatchEvent(copy, focusTried);
}

}  // namespace TS50
