/*
 * Steps for walks over child windows: a Visit handles one window and returns true so that the walk
 * goes on to its siblings, and the visitors that cover a subtree start a further walk from inside
 * Visit.
 */
#include "core/window/window_spider.h"

#include <algorithm>

#include "core/window/modal_window.h"
#include "core/window/window_manager.h"

namespace TS50 {

bool ChildrenDelete::Visit(TWindow* window) {
  // Modal layers stacked on the parent leave only through PopModal.
  if (manager_->HoldsModalLayer(window)) return true;
  parent_->RemoveChild(window);
  manager_->SafeDestroyWindow(window);
  return true;
}

bool TLeaveSpider::Visit(TWindow* window) {
  if (modal_->IsTrackingMouseLeave(window)) window->OnMouseLeave();
  window->WalkChildren(*this, false);
  return true;
}

bool GetLargest::Visit(TWindow* window) {
  // Starting from width 100, children with right edges 80 and 130 give 130.
  largestRight_ = std::max(largestRight_, window->GetRect().right);
  largestBottom_ = std::max(largestBottom_, window->GetRect().bottom);
  return true;
}

bool TModalPoppedSpider::Visit(TWindow* window) {
  TModalPoppedSpider children;
  window->WalkChildren(children, false);
  window->OnModalPopped();
  return true;
}

bool TWindowClearFlags::Visit(TWindow* window) {
  // Bits set in the mask keep their state; a mask of ~kWindowVisible clears only that flag.
  window->SetFlags(window->GetFlags() & mask_);
  if (recurse_) window->WalkChildren(*this, false);
  return true;
}

}  // namespace TS50
