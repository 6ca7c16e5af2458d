#include "core/window/modal_window.h"

#include "core/app/clock.h"
#include "core/window/window_manager.h"

namespace TS50 {

TModalWindow::TModalWindow() : clock_(TClock::Create()) { flags_ |= kWindowModal; }

// The tasks go before the windows they animate.
TModalWindow::~TModalWindow() { tasks_.Clear(); }

bool TModalWindow::OnAddedToParent() {
  clock_->Start();
  return true;
}

void TModalWindow::OnFocus(TWindow* /*previous*/) {
  TWindowManager* manager = TWindowManager::GetInstance();
  if (defaultFocus_ != nullptr && defaultFocus_ != this && manager != nullptr) manager->SetFocus(defaultFocus_);
}

void TModalWindow::SetDefaultFocus(TWindow* window) {
  defaultFocus_ = window;
  TWindowManager* manager = TWindowManager::GetInstance();
  if (window != nullptr && manager != nullptr && manager->GetFocus() == this) manager->SetFocus(window);
}

void TModalWindow::TrackMouseLeave(TWindow* window) {
  if (!IsTrackingMouseLeave(window)) mouseLeaveList_.PushBack(window);
}

void TModalWindow::UntrackMouseLeave(TWindow* window) {
  const auto entry = mouseLeaveList_.Find(window);
  if (entry == mouseLeaveList_.End()) return;
  mouseLeaveListChanged_ = true;
  mouseLeaveList_.Erase(entry);
}

bool TModalWindow::IsTrackingMouseLeave(TWindow* window) const {
  return mouseLeaveList_.Find(window) != mouseLeaveList_.End();
}

bool TModalWindow::TakeMouseLeaveListChanged() {
  const bool changed = mouseLeaveListChanged_;
  mouseLeaveListChanged_ = false;
  return changed;
}

void TModalWindow::UpdateOpaqueCover(TWindow* window, bool covers) {
  if (covers) {
    opaqueCover_.insert(window);
  } else {
    opaqueCover_.erase(window);
  }
  const uint32_t opaque = opaqueCover_.empty() ? 0u : static_cast<uint32_t>(kWindowOpaque);
  SetFlags((GetFlags() & ~kWindowOpaque) | opaque);
}

}  // namespace TS50
