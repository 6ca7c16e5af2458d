#include "core/window/window.h"

#include "core/base/log.h"
#include "core/render/renderer.h"
#include "core/window/window_manager.h"

namespace TS50 {
namespace {

int gWindowSerial = 0;

void InvalidateScreen() {
  if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

}  // namespace

TWindow::TWindow() : serial_(gWindowSerial++) {
  flags_ = kWindowEnabled | kWindowVisible | (static_cast<uint32_t>(serial_) << 24);
}

TWindow::~TWindow() {
  InvalidateScreen();
  while (!children_.IsEmpty()) {
    TWindow* child = children_.Front();
    children_.PopFront();
    delete child;
  }
}

bool TWindow::AddChild(TWindow* child, bool init) {
  if (children_.Find(child) == children_.end()) {
    children_.PushFront(child);
    child->parent_ = this;
  }
  child->SetSize(child->GetWidth(), child->GetHeight());
  if (init && !child->OnAddedToParent()) {
    child->parent_ = nullptr;
    children_.PopFront();
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->SafeDestroyWindow(child);
    return false;
  }
  return true;
}

void TWindow::RemoveChild(TWindow* child) {
  const auto entry = children_.Find(child);
  if (entry == children_.end()) return;
  InvalidateScreen();
  child->parent_ = nullptr;
  children_.Erase(entry);
}

void TWindow::SetSize(int width, int height) {
  rect_.right = rect_.left + width;
  rect_.bottom = rect_.top + height;
  InvalidateScreen();
}

TRect TWindow::GetScreenRect() const {
  TRect screen = rect_;
  if (parent_ != nullptr) {
    const TRect parentScreen = parent_->GetScreenRect();
    screen.Offset(parentScreen.left, parentScreen.top);
  }
  return screen;
}

void TWindow::SetFlags(uint32_t newFlags) {
  const uint32_t fixedChanges = (flags_ ^ newFlags) & kWindowFixedFlags;
  if (fixedChanges != 0) {
    DebugLog(TString::Format("Warning: SetFlags[%p:%s] will ignore your attempt to change these unchangeable flags: %08x",
                             static_cast<const void*>(this), name_, fixedChanges));
  }
  const uint32_t old = flags_;
  flags_ ^= (flags_ ^ newFlags) & kWindowSettableFlags;
  if (((old ^ flags_) & kWindowVisible) != 0) InvalidateScreen();
}

bool TWindow::DrawTree(int pass) {
  if ((flags_ & kWindowVisible) == 0) return false;
  TRenderer* renderer = TRenderer::GetInstance();
  const TRect screen = GetScreenRect();
  TRect clip;
  clip.SetIntersection(renderer->GetClipRect(), screen);
  if (clip.IsEmpty()) return true;
  const bool pushViewport = screen.right != 0;
  if (pushViewport) renderer->PushViewport(screen);
  renderer->PushClipRect(clip);
  Draw();
  for (auto child = children_.RBegin(); child != children_.REnd(); ++child) {
    if (((*child)->GetFlags() & kWindowModal) == 0) (*child)->DrawTree(pass);
  }
  PostDraw();
  if (pushViewport) renderer->PopViewport();
  renderer->PopClipRect();
  return true;
}

}  // namespace TS50
