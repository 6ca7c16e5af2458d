/*
 * Routes the script calls to the custom cursor window held by the user options, or to the device
 * cursor. Window() looks that window up on each call, so no pointer to it is stored here that
 * could outlive it. SetCursor hands a still sprite to the window, while SetCursorAnimation fills
 * only this object's own animation state, which the getters expose.
 */
#include "game/cursor.h"

#include "core/base/log.h"
#include "core/graphics2d/animated_texture.h"
#include "core/graphics2d/sprite.h"
#include "core/render/texture.h"
#include "game/custom_cursor.h"
#include "game/user_options.h"
#include "launch/app_shell.h"

namespace TS50 {
namespace {

// Built with the program, like the other static singletons of the game.
Cursor gCursor;

}  // namespace

TCustomCursor* Cursor::Window() {
  UserOptions* options = UserOptions::GetInstance();
  TCustomCursor* window = options != nullptr ? options->GetCursorWindow() : nullptr;
  if (window == nullptr && !missingWindowReported_) {
    missingWindowReported_ = true;
    DebugLog("Cursor: there is no custom cursor window; the cursor functions do nothing");
  }
  return window;
}

void Cursor::SetCursor(const TString& image, int x, int y) {
  // Comes before the window check, so a running animation stops even when no window can take the
  // image.
  StopAnimation();
  TCustomCursor* window = Window();
  if (window == nullptr) return;
  std::shared_ptr<TSprite> sprite = TSprite::Create(0);
  sprite->SetTexture(TTexture::Get(image));
  window->SetSprite(sprite, TVec2(static_cast<float>(x), static_cast<float>(y)));
}

void Cursor::SetCursorAnimation(const TString& animation, int x, int y) {
  std::shared_ptr<TAnimatedTexture> texture = TAnimatedTexture::Get(animation, false);
  if (texture == nullptr) return;
  animation_ = TAnimatedSprite::Create(0);
  animation_->SetTexture(texture);
  animation_->PlayAnimation("main");
  hotSpotX_ = x;
  hotSpotY_ = y;
  animating_ = true;
}

void Cursor::ShowCursor(bool show) {
  UserOptions* options = UserOptions::GetInstance();
  if (options != nullptr && options->IsCustomCursor()) {
    // With the custom cursor on but no window, the call ends here and the device cursor is left as
    // it is.
    if (TCustomCursor* window = Window()) window->SetCursorEnabled(show);
  } else if (TAppShell* shell = TAppShell::Get()) {
    shell->ShowCursor(show);
  }
}

void Cursor::SetCursorAlpha(float alpha) {
  if (TCustomCursor* window = Window()) window->SetColor(TColor(1.0f, 1.0f, 1.0f, alpha));
}

void Cursor::StopAnimation() {
  animating_ = false;
  // The stopped sprite is kept, so GetAnimation still returns it until Release or a new animation
  // replaces it.
  if (animation_ != nullptr) animation_->StopAnimation();
}

void Cursor::Release() {
  StopAnimation();
  animation_.reset();
}

}  // namespace TS50
