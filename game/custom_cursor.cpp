/*
 * Draws a sprite at the pointer from state that the mouse handlers and setters leave behind.
 * OnMouseMove stores the point and asks the top modal for leave tracking, OnMouseLeave withdraws
 * that request and hides the picture, and Draw reads the result.
 */
#include "game/custom_cursor.h"

#include "core/graphics2d/sprite.h"
#include "core/render/renderer.h"
#include "core/window/modal_window.h"
#include "core/window/screen.h"
#include "core/window/window_manager.h"
#include "game/user_options.h"

namespace TS50 {

TCustomCursor::~TCustomCursor() {
  if (UserOptions* options = UserOptions::GetInstance()) options->OnCursorWindowDestroyed(this);
}

bool TCustomCursor::OnAddedToParent() {
  TWindowManager* manager = TWindowManager::GetInstance();
  TScreen* root = manager != nullptr ? manager->GetRootWindow() : nullptr;
  // Without a root window the size stays as it was, and the call still reports success.
  if (root != nullptr) SetSize(root->GetWidth(), root->GetHeight());
  return true;
}

void TCustomCursor::Draw() {
  if (!enabled_ || pointerOutside_ || sprite_ == nullptr) return;
  TDrawParams& params = sprite_->GetDrawParams();
  // Overwrites the sprite's own translation on each draw. The hot spot lands on the pointer
  // because SetSprite made it the registration point.
  params.transform[2] = TVec3(pointer_.x, pointer_.y, 1.0f);
  params.color = color_;
  params.alpha = color_.a;
  // Lives to the end of the function, so the draw below falls inside the 2D block.
  const TBegin2dGuard block;
  sprite_->Draw(TDrawParams(TVec2(0.0f, 0.0f), 1.0f, 1.0f, 0), -1);
}

bool TCustomCursor::OnMouseMove(const TPoint& point) {
  TWindowManager* manager = TWindowManager::GetInstance();
  // Requested on each move, because OnMouseLeave cancels the tracking.
  if (TModalWindow* top = manager != nullptr ? manager->GetTopModal() : nullptr) top->TrackMouseLeave(this);
  pointer_ = TVec2(static_cast<float>(point.x), static_cast<float>(point.y));
  pointerOutside_ = false;
  return false;
}

bool TCustomCursor::OnMouseLeave() {
  TWindowManager* manager = TWindowManager::GetInstance();
  if (TModalWindow* top = manager != nullptr ? manager->GetTopModal() : nullptr) top->UntrackMouseLeave(this);
  pointerOutside_ = true;
  if (manager != nullptr) manager->Invalidate();
  return false;
}

void TCustomCursor::SetSprite(std::shared_ptr<TSprite> sprite, const TVec2& hotSpot) {
  // A null sprite skips this setup but is still stored below, which makes Draw return early.
  if (sprite != nullptr) {
    TDrawParams& params = sprite->GetDrawParams();
    params.registrationPoint = hotSpot;
    params.flags = kUseRegistrationPoint;
  }
  sprite_ = std::move(sprite);
}

}  // namespace TS50
