/*
 * Implements the window tree: a list order that doubles as z-order, coordinates relative to the
 * parent, and walks up the parent chain to find the modal layer that answers for a window. Changes
 * of size, flags or membership are passed on to that modal, which keeps the opaque covers,
 * mouse-leave tracking and animation tasks. A window must therefore still be linked to its parent
 * when such news is sent. Setup runs Init, then the children, then PostChildrenInit; teardown
 * marks the whole subtree as dying before anything is unlinked. The manager is looked up on each
 * use and may be null.
 */
#include "core/window/window.h"

#include <algorithm>
#include <vector>

#include "core/base/log.h"
#include "core/render/renderer.h"
#include "core/window/modal_window.h"
#include "core/window/screen.h"
#include "core/window/window_anim.h"
#include "core/window/window_manager.h"
#include "core/window/window_spider.h"
#include "core/window/window_style.h"

namespace TS50 {
namespace {

// Gives each window its creation number, starting at 0; the full number goes into GetId, its low
// byte into the flag word.
int gWindowSerial = 0;

void InvalidateScreen() {
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

}  // namespace

TWindow* CreateWindowOfClass(TWindowClassId id) {
  return id != nullptr && id->create != nullptr ? id->create() : nullptr;
}

TWindow::TWindow() : serial_(gWindowSerial++) {
  // The shift drops all but the low byte of the serial: window 258 (0x102) starts with flags
  // 0x02000300. Windows 256 apart share that byte, so it can't identify a window by itself.
  flags_ = kWindowEnabled | kWindowVisible | (static_cast<uint32_t>(serial_) << 24);
}

TWindow::~TWindow() {
  // A window deleted directly rather than through the manager's queue: its subtree is marked here, and
  // a parent still alive lets go of it, so its modal forgets it. (The manager's queue holds detached
  // windows only, and a dying parent's modal is reached through the manager.)
  if (!dying_) {
    MarkDying();
    // RemoveChild can still reach the modal here, because its lookup starts at the living parent
    // and not at this dying window. With a dying parent there is nothing to undo: the parent's
    // loop has already popped this entry.
    if (parent_ != nullptr && !parent_->dying_) parent_->RemoveChild(this);
  }
  if (animTask_ != nullptr) animTask_->ForgetWindow();
  animTask_ = nullptr;
  InvalidateScreen();
  // Each child is popped before it is deleted, so the list holds no pointer to a window under
  // destruction. The children were marked along with this window and so skip the unlinking in
  // their own destructors.
  while (!children_.IsEmpty()) {
    TWindow* child = children_.Front();
    children_.PopFront();
    delete child;
  }
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->OnWindowDestroyed(this);
}

void TWindow::MarkDying() {
  dying_ = true;
  for (TWindow* child : children_) child->MarkDying();
}

void TWindow::Init(TWindowStyle& style) {
  SetFlags(flags_ & ~kWindowInitPending);
  SetName(style.GetString("name", TString()));
  ApplyLayout(style, false);
}

void TWindow::PostChildrenInit(TWindowStyle& style) {
  // A window without the pending bit is logged, yet the second phase still runs in full.
  if ((flags_ & kWindowPostInitPending) == 0) {
    DebugLog(TString::Format("TWindow[%p:%s:%s]::PostChildrenInit()", static_cast<const void*>(this), GetClassName(),
                             name_));
  }
  SetFlags(flags_ & ~kWindowPostInitPending);
  // Fitting comes before the second layout pass so that the pass starts from the fitted size.
  if (style.GetBool("fit", false)) FitToChildren();
  ApplyLayout(style, true);
}

bool TWindow::EraseChildEntry(TWindow* child) {
  const auto entry = children_.Find(child);
  if (entry == children_.End()) return false;
  children_.Erase(entry);
  return true;
}

bool TWindow::AddChild(TWindow* child, bool init) {
  // A child already listed keeps both its place in the z-order and its parent field.
  if (children_.Find(child) == children_.End()) {
    children_.PushFront(child);
    child->parent_ = this;
  }
  // The size is unchanged, but SetSize also reports the opaque cover, and with parent_ now set the
  // new modal can be found.
  child->SetSize(child->GetWidth(), child->GetHeight());
  if (init && !child->OnAddedToParent()) {
    // The child's own entry: it may not be the front one when it was listed already or when its
    // OnAddedToParent added windows.
    child->parent_ = nullptr;
    EraseChildEntry(child);
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SafeDestroyWindow(child);
    return false;
  }
  return true;
}

void TWindow::RemoveChild(TWindow* child) {
  if (children_.Find(child) == children_.End()) return;
  InvalidateScreen();
  // The modal and the manager are told while parent_ is still set; once it is cleared,
  // GetParentModal would find nothing and the modal would keep its entries for the child.
  if (TModalWindow* modal = child->GetParentModal()) {
    modal->UntrackMouseLeave(child);
    modal->UpdateOpaqueCover(child, false);
  }
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->OnLeavingLayer(child);
  child->parent_ = nullptr;
  EraseChildEntry(child);
}

// The child lists stay as they are, so a window may name a parent that doesn't list it;
// RemoveChild and Reorder then leave the lists alone.
TWindow* TWindow::SetParent(TWindow* parent) {
  TWindow* previous = parent_;
  parent_ = parent;
  return previous;
}

void TWindow::Reorder(int op, TWindow* sibling) {
  InvalidateScreen();
  if (parent_ == nullptr) return;
  TQmLinkList<TWindow*>& list = parent_->children_;
  auto entry = list.Find(this);
  if (entry == list.End()) return;
  switch (op) {
    case kReorderToBack:
      list.Erase(entry);
      list.PushBack(this);
      break;
    case kReorderToFront:
      list.Erase(entry);
      list.PushFront(this);
      break;
    // Swaps with the neighbour in front: for C in A, B, C the position of B is taken before C is
    // erased, and inserting there gives A, C, B.
    case kReorderForward: {
      if (entry == list.Begin()) break;
      auto previous = entry;
      --previous;
      list.Erase(entry);
      list.Insert(previous, this);
      break;
    }
    // The insertion point is two entries on, since Insert places before it: A in A, B, C goes in
    // before C, giving B, A, C. For B that point is the end of the list, giving A, C, B.
    case kReorderBackward: {
      auto after = entry;
      ++after;
      if (after == list.End()) break;
      ++after;
      list.Erase(entry);
      list.Insert(after, this);
      break;
    }
    case kReorderInFrontOf: {
      // Erasing before the search means a window passed as its own sibling is not found and goes
      // to the back, like a null sibling.
      list.Erase(entry);
      const auto at = sibling != nullptr ? list.Find(sibling) : list.End();
      if (at == list.End()) {
        list.PushBack(this);
      } else {
        list.Insert(at, this);
      }
      break;
    }
    default:
      break;
  }
}

TWindow* TWindow::FindChildWindow(const TString& name, int depth) {
  if (name_ == name) return this;
  // Depth 0 tests this window alone and 1 adds its children; -1 counts down away from 0, so this
  // stop is not reached.
  if (depth == 0) return nullptr;
  for (TWindow* child : children_) {
    if (TWindow* found = child->FindChildWindow(name, depth - 1)) return found;
  }
  return nullptr;
}

TModalWindow* TWindow::GetParentModal() const {
  for (TWindow* window = parent_; window != nullptr; window = window->parent_) {
    // Tested before the modal bit, so a modal that is itself dying also yields null.
    if (window->dying_) return nullptr;
    if ((window->flags_ & kWindowModal) != 0) {
      // The search ends at the first window with the modal bit; if its class is not a TModalWindow
      // the answer is null, even with another modal further up.
      return window->IsKindOf(TModalWindow::ClassId()) ? static_cast<TModalWindow*>(window) : nullptr;
    }
  }
  return nullptr;
}

bool TWindow::IsShownAndEnabled() const {
  constexpr uint32_t kShownAndEnabled = kWindowEnabled | kWindowVisible;
  for (const TWindow* window = this; window != nullptr; window = window->parent_) {
    const bool shown = (window->flags_ & kShownAndEnabled) == kShownAndEnabled;
    // The walk goes on only through shown, non-modal windows. A hidden one ends it with false, a
    // modal ends it with its own state, and nothing above that modal counts.
    if ((window->flags_ & kWindowModal) != 0 || !shown) return (window->flags_ & kWindowModal) != 0 && shown;
  }
  return false;
}

void TWindow::WalkChildren(TWindowSpider& spider, bool reverse) {
  // The children as they stand when the walk begins, each visited once while it is still a child here:
  // a visitor may take the child it visits out (deleting it), and a Lua handler it runs may reorder or
  // detach the others (detached windows are destroyed later, so their pointers stay good for the walk).
  std::vector<TWindow*> children(children_.Begin(), children_.End());
  if (reverse) std::reverse(children.begin(), children.end());
  for (size_t i = 0; i < children.size(); ++i) {
    if (children[i]->GetParent() != this) continue;
    if (!spider.Visit(children[i])) return;
  }
}

void TWindow::DeleteChildren() {
  TWindowManager* manager = TWindowManager::GetInstance();
  // Without a manager there is no destruction queue, so the children stay and go with this
  // window's destructor.
  if (manager == nullptr) return;
  ChildrenDelete spider(this, manager);
  WalkChildren(spider, false);
}

void TWindow::ReportOpaqueCover() {
  TModalWindow* modal = GetParentModal();
  if (modal == nullptr) return;
  // A hidden window paints nothing, so it covers nothing.
  constexpr uint32_t kOpaqueAndVisible = kWindowOpaque | kWindowVisible;
  const bool covers =
      (flags_ & kOpaqueAndVisible) == kOpaqueAndVisible && GetClippedScreenRect().Contains(modal->GetScreenRect());
  // Reported when false too, so that a window which covered the modal before is withdrawn.
  modal->UpdateOpaqueCover(this, covers);
}

void TWindow::SetRectSaturated(int64_t left, int64_t top, int64_t width, int64_t height) {
  rect_.left = SaturateWindowCoord(static_cast<double>(left));
  rect_.top = SaturateWindowCoord(static_cast<double>(top));
  // The far edges build on the corner already held, not on the one asked for. With left 300000000
  // and width 100, left becomes 268435456 and right is held to the same value, leaving width 0.
  // The 64-bit sums can't overflow for int arguments.
  rect_.right = SaturateWindowCoord(static_cast<double>(rect_.left + width));
  rect_.bottom = SaturateWindowCoord(static_cast<double>(rect_.top + height));
  const bool held = rect_.left != left || rect_.top != top || rect_.right != rect_.left + width ||
                    rect_.bottom != rect_.top + height;
  if (held && !coordLimitReported_) {
    coordLimitReported_ = true;
    DebugLog(TString::Format("Warning: window '%s' (%s) at (%lld, %lld) sized %lld x %lld: its edges are held to "
                             "+-%d",
                             name_, GetClassName(), static_cast<long long>(left), static_cast<long long>(top),
                             static_cast<long long>(width), static_cast<long long>(height), kWindowCoordLimit));
  }
}

void TWindow::SetSize(int width, int height) {
  SetRectSaturated(rect_.left, rect_.top, width, height);
  InvalidateScreen();
  ReportOpaqueCover();
}

void TWindow::MoveTo(int x, int y) {
  SetRectSaturated(x, y, GetWidth(), GetHeight());
  InvalidateScreen();
}

int TWindow::GetNestingLevel() const {
  int level = 1;
  for (const TWindow* window = parent_; window != nullptr; window = window->parent_) ++level;
  return level;
}

TRect TWindow::GetScreenRect() const {
  TRect screen = rect_;
  if (parent_ != nullptr) {
    // Recursion adds up the offsets: a window at left 10, in a parent at 100, in a modal at 50, is
    // at 160 on screen.
    const TRect parentScreen = parent_->GetScreenRect();
    screen.Offset(parentScreen.left, parentScreen.top);
  }
  return screen;
}

TRect TWindow::GetClippedScreenRect() const {
  TRect screen = GetScreenRect();
  // Ends the recursion: the screen's own rectangle is returned unclipped, without looking for a
  // clip parent.
  if (IsKindOf(TScreen::ClassId())) return screen;
  const TWindow* clipParent = parent_;
  if ((flags_ & kWindowModal) != 0 || parent_ == nullptr) {
    TWindowManager* manager = TWindowManager::GetInstance();
    clipParent = manager != nullptr ? manager->GetRootWindow() : nullptr;
  }
  if (clipParent != nullptr) screen.SetIntersection(screen, clipParent->GetClippedScreenRect());
  if (screen.left < 0) screen.left = 0;
  if (screen.top < 0) screen.top = 0;
  return screen;
}

TPoint TWindow::WindowToScreen(const TPoint& point) const {
  const TRect screen = GetScreenRect();
  return TPoint(point.x + screen.left, point.y + screen.top);
}

TPoint TWindow::ScreenToWindow(const TPoint& point) const {
  const TRect screen = GetScreenRect();
  return TPoint(point.x - screen.left, point.y - screen.top);
}

void TWindow::FitToChildren() {
  // Starting from the current size is what prevents shrinking: a 100 x 50 window whose child
  // reaches (140, 30) becomes 140 x 50.
  GetLargest largest(GetWidth(), GetHeight());
  WalkChildren(largest, false);
  SetSize(largest.GetLargestRight(), largest.GetLargestBottom());
}

// Padded with leading spaces to eight characters, so serial 255 gives six spaces and "ff"; the
// spaces are part of the id.
TString TWindow::GetId() const { return TString::Format("%8x", serial_); }

void TWindow::SetFlags(uint32_t newFlags) {
  const uint32_t old = flags_;
  // Must be read before the flags change, because the mouse-leave step below acts on the
  // transition from true to false.
  const bool wasShownAndEnabled = IsShownAndEnabled();
  const uint32_t fixedChanges = (old ^ newFlags) & kWindowFixedFlags;
  if (fixedChanges != 0) {
    DebugLog(TString::Format("Warning: SetFlags[%p:%s] will ignore your attempt to change these unchangeable flags: %08x",
                             static_cast<const void*>(this), name_, fixedChanges));
  }
  // Flips just the settable bits that differ: 0x05000301 with a request of 0x1100 differs in
  // 0x05001201, masked to 0x1200, giving 0x05001101. The two masks share no bit and together fill
  // the word.
  flags_ ^= (flags_ ^ newFlags) & kWindowSettableFlags;
  if (flags_ != old) OnFlagsChanged();
  if (((old ^ flags_) & kWindowVisible) != 0) InvalidateScreen();
  TModalWindow* modal = GetParentModal();
  if (modal != nullptr) ReportOpaqueCover();
  if (!wasShownAndEnabled || IsShownAndEnabled()) return;
  // The window stopped taking input: whatever it and its subtree track for mouse-leave hears it now. A
  // window outside any modal (the root screen itself) answers to the top modal.
  if (modal == nullptr && !dying_) {
    TWindowManager* manager = TWindowManager::GetInstance();
    modal = manager != nullptr ? manager->GetTopModal() : nullptr;
  }
  if (modal == nullptr) return;
  TLeaveSpider leave(modal);
  WalkChildren(leave, false);
  if (modal->IsTrackingMouseLeave(this)) OnMouseLeave();
}

bool TWindow::DrawTree(int pass) {
  if ((flags_ & kWindowVisible) == 0) return false;
  TRenderer* renderer = TRenderer::GetInstance();
  const TRect screen = GetScreenRect();
  TRect clip;
  // Intersecting with the clip in force keeps a child from drawing outside its ancestors.
  clip.SetIntersection(renderer->GetClipRect(), screen);
  if (clip.IsEmpty()) return true;
  const bool pushViewport = screen.right != 0;
  if (pushViewport) renderer->PushViewport(screen);
  renderer->PushClipRect(clip);
  Draw();
  // Back to front, so the topmost child is painted last. Modal children are skipped because the
  // manager draws them as layers of their own.
  for (auto child = children_.RBegin(); child != children_.REnd(); ++child) {
    if (((*child)->GetFlags() & kWindowModal) == 0) (*child)->DrawTree(pass);
  }
  PostDraw();
  if (pushViewport) renderer->PopViewport();
  renderer->PopClipRect();
  return true;
}

void TWindow::TrackMouseLeave(bool on) {
  TModalWindow* modal = GetParentModal();
  if (modal == nullptr) return;
  if (on) {
    modal->TrackMouseLeave(this);
  } else {
    modal->UntrackMouseLeave(this);
  }
}

TWindowAnim* TWindow::GetAnimTask() {
  if (animTask_ != nullptr) return animTask_;
  TModalWindow* modal =
      IsKindOf(TModalWindow::ClassId()) ? static_cast<TModalWindow*>(this) : GetParentModal();
  if (modal == nullptr) {
    DebugLog(TString::Format("Warning: TWindow[%p:%s] has no modal window to run its animation task",
                             static_cast<const void*>(this), name_));
    return nullptr;
  }
  // The modal's list and this window both point to the task, so whichever way the window lets go,
  // it must call ForgetWindow first.
  animTask_ = new TWindowAnim(this);
  modal->AddTask(animTask_);
  animTask_->SetClock(modal->GetClock());
  return animTask_;
}

void TWindow::ScheduleAnimation(int ms, int mode) {
  if (TWindowAnim* task = GetAnimTask()) task->Schedule(ms, mode);
}

void TWindow::StopAnimation() {
  if (animTask_ == nullptr) return;
  animTask_->ForgetWindow();
  // With the pointer cleared, a later ScheduleAnimation makes a fresh task instead of reviving the
  // one that is ending.
  animTask_ = nullptr;
}

}  // namespace TS50
